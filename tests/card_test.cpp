// The card layer against the recording port space: what reaches the card's registers, and
// what the card state holds afterwards.
#include "card/card.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fakes.hpp"

// Inside the namespace, uint is the card's 16-bit type rather than the C library's.
namespace kestrawl {
using fake::Delay;
using fake::In;
using fake::Out;
using Transcript = std::vector<std::string>;

class CardTest : public ::testing::Test {
 protected:
  void SetUp() override { fake::Reset(); }
};

// The fixture restores what the card layer itself starts with (taken before any test ran).
TEST_F(CardTest, StateStartsAsThePowerOnValues) {
  EXPECT_EQ(base, 0x200);
  EXPECT_STREQ(gain, "This string holds the range value");
  EXPECT_EQ(sizeof gain, 34u);
  EXPECT_EQ(channel, 0);
  EXPECT_EQ(whatgain, 0);
  EXPECT_EQ(LSB, 0);
  EXPECT_EQ(MSB, 0);
  EXPECT_EQ(counts, 0);
}

struct GainCase {
  uint code;
  std::uint8_t written;
  uint whatgain;
  const char* gain;
};

std::string Name(const GainCase& c) {
  char name[16];
  std::snprintf(name, sizeof name, "Code%X", static_cast<unsigned>(c.code));
  return name;
}

void PrintTo(const GainCase& c, std::ostream* out) {
  *out << Name(c);
}

class SetGainTest : public CardTest, public ::testing::WithParamInterface<GainCase> {};

TEST_P(SetGainTest, WritesTheLowByteAndNamesKnownRanges) {
  const GainCase& c = GetParam();
  SetGain(c.code);
  EXPECT_EQ(fake::transcript, Transcript{Out(0x203, c.written)});
  EXPECT_EQ(whatgain, c.whatgain);
  EXPECT_STREQ(gain, c.gain);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, SetGainTest,
    ::testing::Values(GainCase{0, 0, 0, "\3615V"}, GainCase{1, 1, 1, "0-10V"},
                      GainCase{2, 2, 2, "\3612.5V"}, GainCase{3, 3, 3, "0-5V"},
                      GainCase{4, 4, 4, "\3611.25V"}, GainCase{5, 5, 5, "0-2.5V"},
                      GainCase{6, 6, 6, "\3610.625V"}, GainCase{7, 7, 7, "0-1.25V"},
                      GainCase{8, 8, 8, "\36110V"},
                      // Unknown codes still reach the card; the name stays.
                      GainCase{9, 9, 9, "This string holds the range value"},
                      GainCase{0xFF, 0xFF, 0xFF, "This string holds the range value"},
                      // Only the low 8 bits are the code.
                      GainCase{0x105, 5, 5, "0-2.5V"}, GainCase{0x100, 0, 0, "\3615V"}),
    [](const auto& info) { return Name(info.param); });

TEST_F(CardTest, UnknownCodeKeepsTheNameOfTheRangeBefore) {
  SetGain(6);
  SetGain(9);
  EXPECT_STREQ(gain, "\3610.625V");
  EXPECT_EQ(whatgain, 9);
}

TEST_F(CardTest, SetChannelCutsTheRegisterButKeepsTheWholeValue) {
  SetChannel(7);
  SetChannel(300);
  EXPECT_EQ(fake::transcript, (Transcript{Out(0x202, 0x07), Out(0x202, 0x2C)}));
  EXPECT_EQ(channel, 300);
}

TEST_F(CardTest, StartConvWritesZeroToTheSecondRegister) {
  StartConv();
  EXPECT_EQ(fake::transcript, Transcript{Out(0x201, 0x00)});
}

struct ConvCase {
  std::uint8_t first, second;
  int bLikeManual;
  uint counts, result;
};

// "12_34_Manual": the bytes of +0 and +1, and the order asked for.
std::string Name(const ConvCase& c) {
  char name[32];
  std::snprintf(name, sizeof name, "%02X_%02X_%s", c.first, c.second,
                c.bLikeManual ? "Manual" : "HighFirst");
  return name;
}

void PrintTo(const ConvCase& c, std::ostream* out) {
  *out << Name(c);
}

class GetConvTest : public CardTest, public ::testing::WithParamInterface<ConvCase> {};

TEST_P(GetConvTest, CombinesTheBytesInTheAskedOrder) {
  const ConvCase& c = GetParam();
  fake::SetPort(0x200, c.first);
  fake::SetPort(0x201, c.second);
  EXPECT_EQ(GetConv(c.bLikeManual, 0), c.result);
  EXPECT_EQ(counts, c.counts);
  EXPECT_EQ(LSB, c.first);  // positional, whatever the order
  EXPECT_EQ(MSB, c.second);
  EXPECT_EQ(fake::transcript, (Transcript{In(0x200, c.first), In(0x201, c.second)}));
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, GetConvTest,
                         ::testing::Values(ConvCase{0x12, 0x34, 0, 0x1234, 0x0123},
                                           ConvCase{0x12, 0x34, 1, 0x3412, 0x0341},
                                           ConvCase{0xFF, 0xFF, 0, 0xFFFF, 0x0FFF},
                                           ConvCase{0xFF, 0xFF, 1, 0xFFFF, 0x0FFF},
                                           ConvCase{0x00, 0x10, 0, 0x0010, 0x0001},
                                           ConvCase{0x00, 0x10, 1, 0x1000, 0x0100},
                                           ConvCase{0x80, 0x00, 0, 0x8000, 0x0800},
                                           ConvCase{0x0F, 0x00, 0, 0x0F00, 0x00F0},
                                           ConvCase{0x0F, 0x00, 1, 0x000F, 0x0000}),
                         [](const auto& info) { return Name(info.param); });

TEST_F(CardTest, DelayPausesOneMillisecondBetweenTheTwoReads) {
  fake::SetPort(0x200, 0x12);
  fake::SetPort(0x201, 0x34);
  GetConv(1, 1);
  EXPECT_EQ(fake::transcript, (Transcript{In(0x200, 0x12), Delay(1), In(0x201, 0x34)}));
}

TEST_F(CardTest, EveryAccessFollowsAChangedBase) {
  base = 0x300;
  SetGain(2);
  SetChannel(5);
  StartConv();
  GetConv(0, 0);
  EXPECT_EQ(fake::transcript, (Transcript{Out(0x303, 2), Out(0x302, 5), Out(0x301, 0),
                                          In(0x300, 0xFF), In(0x301, 0xFF)}));
}

TEST(RangeSpans, ReadingsStandForTheRangesVoltsInTheirCoding) {
  struct Case {
    uint code;
    uint reading;
    double volts;
  } cases[] = {
      {0, 0x800, 0.0},
      {0, 0x000, -5.0},
      {0, 0xFFF, 5.0 - 10.0 / 4096},
      {1, 0x000, 0.0},
      {1, 0x800, 5.0},
      {8, 0x000, -10.0},
      {6, 0xC00, 0.3125},
      {7, 0xFFF, 1.25 - 1.25 / 4096},
  };
  for (const Case& c : cases) {
    const RangeSpan* span = SpanOf(c.code);
    ASSERT_NE(span, nullptr) << "range " << c.code;
    EXPECT_DOUBLE_EQ(Volts(*span, c.reading), c.volts)
        << "reading " << c.reading << " on range " << c.code;
  }
  EXPECT_EQ(SpanOf(kRangeCount), nullptr);
}

}  // namespace kestrawl
