// The simulated card: a model of the card's four registers in a simulated port space, with
// a steady, slightly noisy input on each of its 48 channels. Only the card's own four ports
// answer; the rest of the space is an empty bus.
#pragma once

#include <cstdint>

namespace simcard {

constexpr int kChannels = 48;
constexpr std::uint64_t kConversionMicros = 25;  // a successive-approximation converter

struct Config {
  std::uint16_t base = 0x200;  // where the card answers
  bool swapped = false;        // +0 holds the high byte instead of the low byte
  int noise = 1;               // noise on every input, in counts of the 12-bit code
  std::uint32_t seed = 1;
};

// Puts a freshly powered card with this configuration in the port space.
void Configure(const Config& config);

std::uint8_t Read(std::uint16_t port);
void Write(std::uint16_t port, std::uint8_t value);

// The input wired to a channel, in volts.
double InputVolts(int channel);
// The 12-bit code a noiseless conversion gives for `volts` on range `code`.
std::uint16_t Quantize(double volts, std::uint8_t code);

}  // namespace simcard
