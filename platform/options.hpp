// The command line. A link-time seam: each program has its own options, the real card's
// (platform/linux/options.cpp) and the simulator's (platform/sim/options.cpp), both of the
// shape platform/cli/command_line.hpp gives them.
#pragma once

namespace options {

constexpr int kRun = -1;

// Reads the command line. Returns kRun when the program is to run, otherwise the exit
// status to end with at once (0 after --help or --version, 2 after a usage error, which
// has been reported).
int Parse(int argc, char** argv);

}  // namespace options
