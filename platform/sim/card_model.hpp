// The simulated card: a model of the card's four registers in a simulated port space, with
// a steady, slightly noisy input on each of its 48 channels, and the faults a technician
// meets on real cards (stuck data lines, open inputs). Only the card's own four ports
// answer; the rest of the space is an empty bus.
#pragma once

#include <cstdint>

#include "card/limits.hpp"
#include "card/reading.hpp"
#include "platform/cli/card_options.hpp"

namespace card_model {

constexpr std::uint64_t kConversionMicros = 25;  // a successive-approximation converter

// The card as the command line sets it up (platform/cli/card_options.hpp), and what it
// answers with.
struct Config : card_options::Card {
  // Answers with a recording's bytes instead of converting: each conversion of a channel
  // gives what this hands back for it, that channel's next recorded bytes as they were on
  // the bus (+0 in the low half, +1 in the high half).
  std::uint16_t (*replay)(std::uint8_t channel) = nullptr;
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
