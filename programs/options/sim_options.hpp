// The simulator's entries in the scan programs' table (programs/options/run_options.hpp):
// what the technician asks of the simulated card, or the recording to replay in its place.
// The card is read into its own plain value, card_model::Config, that the simulator
// (platform/sim/) is handed as it is. Nothing is printed while the line is read, so that
// every option and every refusal can be checked on its own.
#pragma once

#include <cstdint>

#include "card/limits.hpp"
#include "card/reading.hpp"
#include "platform/sim/card_model.hpp"
#include "programs/options/run_options.hpp"

namespace sim_options {

constexpr int kMostNoise = kestrawl::kFullScale;  // the whole span of the 12-bit code

struct Outcome : run_options::Outcome {
  card_model::Config card;           // the card to simulate, for Action::kRun
  const char* replay = nullptr;      // --replay FILE: a recording to answer with
  const char* cardOption = nullptr;  // the first option given that sets up the card
};

// Reads argv[1] to argv[argc - 1] against the scan programs' table with these entries
// spliced in (run_options::Read). A single-valued option given twice keeps the last value;
// --stuck-bit and --dead-channel add up. With --replay, an option that sets up the card
// (--card-base to --fault-cycles) is refused: the recording decides what the card gives.
Outcome Read(int argc, char* const argv[]);

// Does what the outcome asks, with the simulator's help (run_options::Answer).
int Answer(const Outcome& outcome);

}  // namespace sim_options
