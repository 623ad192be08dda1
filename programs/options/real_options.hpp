// The real card's entries in the scan programs' table (programs/options/run_options.hpp):
// none, as the card's ports are found by the start-up dialogue; what --help says of the
// program on the real card.
#pragma once

#include "programs/options/run_options.hpp"

namespace real_options {

// Reads argv[1] to argv[argc - 1] against the scan programs' table (run_options::Read).
run_options::Outcome Read(int argc, char* const argv[]);

// Does what the outcome asks, with the real card's help (run_options::Answer).
int Answer(const run_options::Outcome& outcome);

}  // namespace real_options
