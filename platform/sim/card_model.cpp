#include "platform/sim/card_model.hpp"

#include <cmath>

#include "card/card.hpp"
#include "platform/timing.hpp"

namespace card_model {

namespace {

constexpr std::uint8_t kEmptyBus = 0xFF;
constexpr int kFullScale = kestrawl::kFullScale;
constexpr std::uint16_t kTagMask = 0x000F;
// The scan converts every channel twice a cycle, once for each table.
constexpr std::uint64_t kConversionsPerCycle = 2 * kestrawl::kChannels;

struct Card {
  Config config;
  std::uint8_t channel = 0;
  std::uint8_t range = 0;
  std::uint16_t word = 0;     // last finished result, as the data registers hold it
  std::uint16_t pending = 0;  // result of the conversion under way
  bool converting = false;
  std::uint64_t doneAt = 0;
  std::uint64_t noiseState = 0;
  std::uint64_t conversions = 0;  // started since power-up
  std::uint16_t frozen[kestrawl::kChannels] = {};
  std::uint64_t frozenSet = 0;  // the frozen channels whose first code is taken
};

Card card;

// Every seed, 0 included, starts its own sequence.
std::uint32_t NextRandom() {
  std::uint64_t z = card.noiseState += 0x9E3779B97F4A7C15u;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

// The scan cycle of the conversion under way, from 1.
std::uint32_t Cycle() {
  return static_cast<std::uint32_t>((card.conversions - 1) / kConversionsPerCycle + 1);
}

// Whether the conversion under way falls in the scan cycles the faults hold in: all of them
// unless --fault-cycles set some.
bool Faulty() {
  if (card.config.faultFirst == 0) return true;
  std::uint32_t cycle = Cycle();
  return cycle >= card.config.faultFirst && cycle <= card.config.faultLast;
}

// The input the multiplexer puts through for channel register value `selected`.
int Selected(std::uint8_t selected) {
  const Config& c = card.config;
  int ch = selected;
  if (!Faulty()) return ch;
  if (c.previousInput) ch = (ch + kestrawl::kChannels - 1) % kestrawl::kChannels;
  if (c.selectLine >= 0) {
    int bit = 1 << c.selectLine;
    ch = c.selectValue != 0 ? ch | bit : ch & ~bit;
    if (ch >= kestrawl::kChannels) return -1;  // no input there: it floats to full scale
  }
  if (ch == c.swapped[0]) return c.swapped[1];
  if (ch == c.swapped[1]) return c.swapped[0];
  return ch;
}

// The front end's volts for input `ch`: the bench's, through the gain, offset and drift.
double FrontEnd(int ch) {
  const Config& c = card.config;
  std::uint32_t cycle = Cycle();
  double volts = BenchVolts(c, ch, cycle);
  if (!Faulty()) return volts;
  return volts * c.gain + c.offsetVolts + c.driftVolts * (cycle - 1);
}

std::uint8_t RangeOf(std::uint8_t range) {
  return card.config.rangeIgnored && Faulty() ? 0 : range;
}

// The reading's bits that never read 1 on `channel`.
int Missing(std::uint8_t channel) {
  const Config& c = card.config;
  if (!Faulty() || (c.missingChannels != 0 && (c.missingChannels >> channel & 1) == 0)) return 0;
  return c.missingBits;
}

int Noise() {
  int spread = Faulty() ? card.config.noise : Config{}.noise;
  if (spread <= 0) return 0;
  return static_cast<int>(NextRandom() % static_cast<std::uint32_t>(2 * spread + 1)) - spread;
}

int Clip(int code) {
  return code < 0 ? 0 : (code > kFullScale ? kFullScale : code);
}

bool Dead(std::uint8_t channel) {
  return channel < kestrawl::kChannels && Faulty() &&
         (card.config.deadChannels >> channel & 1) != 0;
}

// The converter's steps for `volts` on range `code`, before it clamps them to its codes.
int Steps(double volts, std::uint8_t code) {
  // The card's own coding (card/card.hpp); a code it does not know converts as range 0.
  const kestrawl::RangeSpan* r = kestrawl::SpanOf(code);
  if (r == nullptr) r = kestrawl::SpanOf(0);
  return static_cast<int>(std::floor((volts - r->low) / (r->high - r->low) * (kFullScale + 1)));
}

// Samples the selected input when the conversion starts, as the card's sample-and-hold does.
// The noise is drawn for a dead input too, so that an open input leaves the noise of the
// others as it would be without it. The noise rides on the input, so the converter clamps
// it with the input: an input beyond a range's end reads that end, steadily.
void StartConversion() {
  ++card.conversions;
  int noise = Noise();
  int input = card.channel < kestrawl::kChannels ? Selected(card.channel) : card.channel;
  int code = Dead(card.channel) || input < 0
                 ? kFullScale
                 : Clip(Steps(FrontEnd(input), RangeOf(card.range)) + noise);
  if (card.channel < kestrawl::kChannels) {
    code &= ~Missing(card.channel);
    std::uint64_t bit = std::uint64_t{1} << card.channel;
    if ((card.config.frozenChannels & bit) != 0 && Faulty()) {
      if ((card.frozenSet & bit) == 0) card.frozen[card.channel] = static_cast<std::uint16_t>(code);
      card.frozenSet |= bit;
      code = card.frozen[card.channel];
    }
  }
  std::uint16_t word = static_cast<std::uint16_t>(code << 4);
  if (card.config.channelTag) word |= card.channel & kTagMask;
  card.pending = word;
  card.converting = true;
  card.doneAt = timing::NowMicros() + kConversionMicros;
}

void FinishConversion() {
  if (card.converting && timing::NowMicros() >= card.doneAt) {
    card.word = card.pending;
    card.converting = false;
  }
}

// A stuck line forces its bit of the byte on the bus, after the byte order and the tag have
// made the byte.
std::uint8_t DataByte(bool first) {
  FinishConversion();
  bool low = first == (card.config.order == kestrawl::ByteOrder::kManual);
  int value = low ? card.word & 0xFF : card.word >> 8;
  int stuckBits = Faulty() ? card.config.stuckBits : 0;
  int stuck = first ? stuckBits & 0xFF : stuckBits >> 8;
  return static_cast<std::uint8_t>(value | stuck);
}

bool OnCard(std::uint16_t port) {
  return port >= card.config.base && port < card.config.base + 4;
}

}  // namespace

void Configure(const Config& config) {
  card = Card{};
  card.config = config;
  card.noiseState = config.seed;
}

double InputVolts(int channel) {
  return -4.7 + 0.2 * channel;
}

double BenchVolts(const Config& config, int channel, std::uint32_t cycle) {
  if (channel < 0 || channel >= kestrawl::kChannels) return InputVolts(channel);
  const Input& in = config.inputs[channel];
  if (!in.set) return InputVolts(channel);
  if (in.from == 0 || cycle < in.from) return in.volts;
  if (cycle >= in.to) return in.toVolts;
  return in.volts + (in.toVolts - in.volts) * (cycle - in.from) / (in.to - in.from);
}

std::uint16_t Quantize(double volts, std::uint8_t code) {
  return static_cast<std::uint16_t>(Clip(Steps(volts, code)));
}

std::uint8_t Read(std::uint16_t port) {
  if (!OnCard(port)) return kEmptyBus;
  switch (port - card.config.base) {
    case 0:
      return DataByte(true);
    case 1:
      return DataByte(false);
    default:
      return kEmptyBus;  // +2 and +3 are write-only
  }
}

void Write(std::uint16_t port, std::uint8_t value) {
  if (!OnCard(port)) return;
  switch (port - card.config.base) {
    case 1:
      FinishConversion();
      StartConversion();
      break;
    case 2:
      card.channel = value;
      break;
    case 3:
      // A code the card does not know leaves the range as it was.
      if (value < kestrawl::kRangeCount) card.range = value;
      break;
    default:
      break;  // +0 is read-only
  }
}

}  // namespace card_model
