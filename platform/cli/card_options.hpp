// The simulator's command line read into the configuration of the simulated card. Nothing
// is printed here, so that every option and every refusal can be checked on its own; the
// simulator's options backend says what the outcome means to the user.
#pragma once

#include "platform/cli/command_line.hpp"
#include "platform/options.hpp"
#include "platform/sim/card_model.hpp"

namespace card_options {

struct Outcome : command_line::Outcome {
  options::Run run;                  // the run asked for
  card_model::Config config;         // the card to simulate, for Action::kRun
  const char* replay = nullptr;      // --replay FILE: a recording to answer with
  const char* cardOption = nullptr;  // the first option given that sets up the card
};

// Reads argv[1] to argv[argc - 1]. --help and --version act where they stand; the first
// fault refuses the whole line. A single-valued option given twice keeps the last value;
// --stuck-bit and --dead-channel add up. With --replay, an option that sets up the card
// (--card-base to --dead-channel) is refused: the recording decides what the card gives. The
// options of readings as data (platform/cli/run_options.hpp) are read here too, into the plan of
// the run.
Outcome Read(int argc, char* const argv[]);

}  // namespace card_options
