// The simulated card as a card: its registers, its timing and its codes.
#include <gtest/gtest.h>

#include "card/card.hpp"
#include "platform/sim/card_model.hpp"
#include "platform/timing.hpp"
#include "tests/fakes.hpp"

namespace {

constexpr std::uint16_t kBase = 0x200;

// One conversion as the program takes it: channel, start, 1 ms, both bytes.
std::uint16_t Convert(std::uint8_t channel) {
  card_model::Write(kBase + 2, channel);
  card_model::Write(kBase + 1, 0);
  timing::delay(1);
  std::uint8_t low = card_model::Read(kBase);
  std::uint8_t high = card_model::Read(kBase + 1);
  return static_cast<std::uint16_t>(low | (high << 8));
}

class SimCardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    card_model::Config steady;
    steady.noise = 0;
    card_model::Configure(steady);
  }
};

}  // namespace

TEST_F(SimCardTest, OnlyTheCardsFourPortsAnswer) {
  Convert(0);
  EXPECT_NE(card_model::Read(kBase), 0xFF);
  for (std::uint16_t port : {0x1FF, 0x204, 0x300, 0x000, 0xFFFF})
    EXPECT_EQ(card_model::Read(static_cast<std::uint16_t>(port)), 0xFF) << port;
  EXPECT_EQ(card_model::Read(kBase + 2), 0xFF);  // write-only registers
  EXPECT_EQ(card_model::Read(kBase + 3), 0xFF);
  card_model::Write(0x302, 5);  // another card's address: ignored
  EXPECT_EQ(Convert(0) >> 4, card_model::Quantize(card_model::InputVolts(0), 0));
}

TEST_F(SimCardTest, TheWordIsATwelveBitCodeInTheManualsOrder) {
  for (std::uint8_t channel : {0, 5, 24, 47}) {
    std::uint16_t word = Convert(channel);
    EXPECT_EQ(word & 0x000F, 0) << "low 4 bits";
    EXPECT_EQ(word >> 4, card_model::Quantize(card_model::InputVolts(channel), 0));
  }
}

TEST_F(SimCardTest, NeighbouringChannelsDiffer) {
  for (std::uint8_t channel = 1; channel < 48; ++channel)
    EXPECT_GT(Convert(channel), Convert(static_cast<std::uint8_t>(channel - 1)));
}

TEST_F(SimCardTest, ReadingBeforeTheConversionEndsGivesThePreviousResult) {
  std::uint16_t first = Convert(0);
  card_model::Write(kBase + 2, 40);
  card_model::Write(kBase + 1, 0);
  std::uint16_t early =
      static_cast<std::uint16_t>(card_model::Read(kBase) | card_model::Read(kBase + 1) << 8);
  EXPECT_EQ(early, first);
  timing::delay(1);
  EXPECT_NE(static_cast<std::uint16_t>(card_model::Read(kBase) | card_model::Read(kBase + 1) << 8),
            first);
}

TEST(SimCardCodes, BipolarRangesAreOffsetBinaryAndEveryRangeClips) {
  struct Case {
    double volts;
    std::uint8_t range;
    std::uint16_t code;
  } cases[] = {
      {0.0, 0, 0x800},   {-5.0, 0, 0x000}, {4.999, 0, 0xFFF},  {7.0, 0, 0xFFF},
      {-7.0, 0, 0x000},  {5.0, 1, 0x800},  {-1.0, 1, 0x000},   {0.0, 8, 0x800},
      {-10.0, 8, 0x000}, {1.5, 7, 0xFFF},  {0.3125, 6, 0xC00}, {0.0, 3, 0x000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(card_model::Quantize(c.volts, c.range), c.code)
        << c.volts << " V on range " << int(c.range);
}

TEST_F(SimCardTest, AnUnknownRangeCodeLeavesTheRangeAsItWas) {
  card_model::Write(kBase + 3, 7);
  std::uint16_t before = Convert(30);
  card_model::Write(kBase + 3, 9);
  EXPECT_EQ(Convert(30), before);
}

TEST_F(SimCardTest, NoiseStaysWithinItsCountsAndShowsLife) {
  card_model::Config noisy;
  noisy.noise = 1;
  noisy.seed = 7;
  card_model::Configure(noisy);
  int expected = card_model::Quantize(card_model::InputVolts(10), 0);
  bool changed = false;
  for (int i = 0; i < 50; ++i) {
    int code = Convert(10) >> 4;
    EXPECT_LE(std::abs(code - expected), 1);
    changed |= code != expected;
  }
  EXPECT_TRUE(changed);
}

// The noise rides on the input, so an input beyond the range's end reads that end steadily,
// however noisy the card: -4.7 V on 0-10 V (code 1) is 000, +4.7 V on +-2.5 V (code 2) FFF.
TEST_F(SimCardTest, AnInputBeyondTheRangeReadsItsEndWhateverTheNoise) {
  card_model::Config noisy;
  noisy.noise = 40;
  noisy.seed = 7;
  card_model::Configure(noisy);
  for (int i = 0; i < 50; ++i) {
    card_model::Write(kBase + 3, 1);
    EXPECT_EQ(Convert(0) >> 4, 0x000) << "conversion " << i;
    card_model::Write(kBase + 3, 2);
    EXPECT_EQ(Convert(47) >> 4, 0xFFF) << "conversion " << i;
  }
}

// The simulated converter and the volts a recording gives a reading share one coding:
// every code converts back to itself on every range.
TEST(SimCardCodes, AReadingsVoltsConvertBackToTheSameCode) {
  for (kestrawl::uint range = 0; range < kestrawl::kRangeCount; ++range)
    for (kestrawl::uint code = 0; code <= 0xFFF; code += 0x111) {
      double volts = kestrawl::Volts(*kestrawl::SpanOf(range), code);
      double halfStep = (kestrawl::SpanOf(range)->high - kestrawl::SpanOf(range)->low) / 8192;
      EXPECT_EQ(card_model::Quantize(volts + halfStep, static_cast<std::uint8_t>(range)), code)
          << "code " << code << " on range " << range;
    }
}
