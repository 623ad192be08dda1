// The simulated card: a model of the card's four registers in a simulated port space, with
// a steady, slightly noisy input on each of its 48 channels, and the faults a technician
// meets on real cards (stuck data lines, open inputs). Only the card's own four ports
// answer; the rest of the space is an empty bus. One of the two ways the simulated port
// space answers (platform/sim/port_space.hpp), a recording replayed being the other.
#pragma once

#include <cstdint>

#include "card/limits.hpp"
#include "card/reading.hpp"

namespace card_model {

constexpr std::uint64_t kConversionMicros = 25;  // a successive-approximation converter

// The card as the simulator's command line sets it up.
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
};

// Puts a freshly powered card with this configuration in the port space.
void Configure(const Config& config);

std::uint8_t Read(std::uint16_t port);
void Write(std::uint16_t port, std::uint8_t value);

// The input wired to a channel, in volts.
double InputVolts(int channel);
// The 12-bit code a noiseless conversion gives for `volts` on range `code`.
std::uint16_t Quantize(double volts, std::uint8_t code);

}  // namespace card_model
