// The simulated card: a model of the card's four registers in a simulated port space, with
// a steady, slightly noisy input on each of its 48 channels (or the bench's inputs: a
// voltage a channel, a step, a sweep), and the faults a technician meets on real cards:
// stuck data lines, open inputs, a stuck channel-select line, two channels swapped, each
// channel converting the previous one's input, a gain or offset error, a frozen channel,
// missing codes, a drift, a range register that changes nothing. Only the card's own four
// ports answer; the rest of the space is an empty bus. One of the two ways the simulated
// port space answers (platform/sim/port_space.hpp), a recording replayed being the other.
#pragma once

#include <cstdint>

#include "card/limits.hpp"
#include "card/reading.hpp"

namespace card_model {

constexpr std::uint64_t kConversionMicros = 25;  // a successive-approximation converter

// The card as the simulator's command line sets it up.
// What the bench wires to an input: `volts` up to cycle `from`, `toVolts` from cycle `to`
// on, and a straight sweep between (from == to is a step); from 0 for a steady input.
struct Input {
  bool set = false;
  double volts = 0;
  double toVolts = 0;
  std::uint32_t from = 0;
  std::uint32_t to = 0;
};

struct Config {
  std::uint16_t base = kestrawl::kDefaultBase;  // where the card answers
  // The order the card puts a word's bytes in: +0 the low byte, as its manual has it, or
  // +0 the high byte (swapped).
  kestrawl::ByteOrder order = kestrawl::ByteOrder::kManual;
  int noise = 1;            // spread of the noise on every input, in counts of the code
  std::uint32_t seed = 1;   // where the noise sequence starts: the same seed, the same noise
  bool channelTag = false;  // the word's low 4 bits carry the channel number
  // Data lines stuck at one, on the bus side of the data registers: bits 0-7 are the lines
  // of the byte at +0, bits 8-15 those of the byte at +1, whatever the byte order put there.
  std::uint16_t stuckBits = 0;
  std::uint64_t deadChannels = 0;  // bit n set: input n is open and converts to full scale
  // The scan cycles (from 1, each 96 conversions) the faults above and --noise hold in;
  // 0 for all. In the others the card is sound, its noise the usual.
  std::uint32_t faultFirst = 0;
  std::uint32_t faultLast = 0;
  // The multiplexer's faults: bit `selectLine` of the channel number stuck at `selectValue`
  // (-1 for none), so that channel n converts the input across that bit; the inputs of
  // `swapped[0]` and `swapped[1]` crossed (-1 for none); each channel converting the input
  // of the channel before it, as a conversion started before the selection settled does.
  int selectLine = -1;
  int selectValue = 0;
  int swapped[2] = {-1, -1};
  bool previousInput = false;
  // The front end: every input's volts times `gain`, plus `offsetVolts`, plus
  // `driftVolts` a cycle from the first.
  double gain = 1.0;
  double offsetVolts = 0;
  double driftVolts = 0;
  std::uint64_t frozenChannels = 0;  // bit n set: converts its first code on every cycle
  // Bits of the 12-bit reading that never read 1 (missing codes), on `missingChannels`
  // (every channel when 0).
  std::uint16_t missingBits = 0;
  std::uint64_t missingChannels = 0;
  bool rangeIgnored = false;  // the range register changes nothing: every range converts as 0
  Input inputs[kestrawl::kChannels];  // the bench's; unset inputs are the usual ones
};

// Puts a freshly powered card with this configuration in the port space.
void Configure(const Config& config);

std::uint8_t Read(std::uint16_t port);
void Write(std::uint16_t port, std::uint8_t value);

// The input wired to a channel, in volts: the usual one, without the bench's.
double InputVolts(int channel);
// The bench's input on `channel` in scan cycle `cycle` (from 1), the usual one where the
// bench gives none.
double BenchVolts(const Config& config, int channel, std::uint32_t cycle);
// The 12-bit code a noiseless conversion gives for `volts` on range `code`.
std::uint16_t Quantize(double volts, std::uint8_t code);

}  // namespace card_model
