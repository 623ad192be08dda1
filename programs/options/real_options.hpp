// The command line of the program on the real card: no options of its own, the table of
// readings as data (programs/options/run_options.hpp), and its help made from that table.
#pragma once

#include "diag/run.hpp"

namespace real_options {

// Reads the command line into the run it asks for, and does what it asks: the help, the
// version, or a refusal reported in one line (options::Run::exitNow says which).
options::Run Parse(int argc, char** argv);

}  // namespace real_options
