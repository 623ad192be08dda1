// The simulator's command line: its own table, what the technician asks of the simulated
// card, with the table of readings as data (programs/options/run_options.hpp) appended, and
// its help made from the same table. The card is read into a plain value that the
// simulator (platform/sim/) is handed as it is. Nothing is printed while the line is read,
// so that every option and every refusal can be checked on its own.
#pragma once

#include <cstdint>

#include "card/limits.hpp"
#include "card/reading.hpp"
#include "diag/run.hpp"
#include "platform/sim/card_model.hpp"
#include "programs/options/command_line.hpp"

namespace card_options {

constexpr int kMostNoise = kestrawl::kFullScale;  // the whole span of the 12-bit code

struct Outcome : command_line::Outcome {
  options::Run run;                  // the run asked for
  card_model::Config card;           // the card to simulate, for Action::kRun
  const char* replay = nullptr;      // --replay FILE: a recording to answer with
  const char* cardOption = nullptr;  // the first option given that sets up the card
};

// Reads argv[1] to argv[argc - 1]. --help and --version act where they stand; the first
// fault refuses the whole line. A single-valued option given twice keeps the last value;
// --stuck-bit and --dead-channel add up. With --replay, an option that sets up the card
// (--card-base to --dead-channel) is refused: the recording decides what the card gives. The
// options of readings as data are read here too, into the plan of the run.
Outcome Read(int argc, char* const argv[]);

// Does what the outcome asks, with the simulator's help (command_line::Answer).
int Answer(const Outcome& outcome);

}  // namespace card_options
