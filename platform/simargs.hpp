// The simulator's command line read into the configuration of the simulated card. Nothing is
// printed here, so that every option and every refusal can be checked on its own; the
// program's options backend says what the outcome means to the user.
#pragma once

#include <string>

#include "platform/simcard.hpp"

namespace simargs {

enum class Action { kRun, kHelp, kVersion, kRefuse };

struct Outcome {
  Action action = Action::kRun;
  simcard::Config config;  // the card to simulate, for kRun
  std::string error;       // what is wrong with the command line, for kRefuse
};

// Reads argv[1] to argv[argc - 1]. --help and --version act where they stand; the first
// fault refuses the whole line. A single-valued option given twice keeps the last value;
// --stuck-bit and --dead-channel add up.
Outcome Read(int argc, char* const argv[]);

}  // namespace simargs
