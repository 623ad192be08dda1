// One run of the program as a technician meets it: started in an 80 x 50 terminal, the
// start-up dialogue and introduction answered where the screen shows them (read through the
// tests' terminal model, tests/support/term_screen.hpp), the scan left to run for a number of
// cycles, then ended with ESC. What the run gives is what the figures are made of.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/pty.hpp"

namespace bench {

struct RunPlan {
  std::string program;
  std::vector<std::string> arguments;
  std::string preload;  // the allocation counter to load into the program; empty for none
  int cycles = 10;
  // 0: cycles are told apart by the program's output. Otherwise the period they are known
  // to have, for a screen so steady that a cycle may send nothing at all.
  double periodMs = 0;
};

struct RunResult {
  // When each cycle's tables began to arrive: cycles + 1 times, the first one that of the
  // first table drawing.
  std::vector<double> startsMs;
  std::vector<std::size_t> cycleBytes;  // bytes the terminal received in each cycle
  // Over the cycles after the first, once everything has been drawn once: processor time
  // (-1 when the host does not say) and heap allocations (-1 without the counter).
  int steadyCycles = 0;
  double steadyCpuMs = -1;
  long long steadyAllocations = -1;
  long long startAllocations = -1;  // from the program's start to the first cycle's end
  Ending ending;
};

// Runs the program once. False, with the reason in `error`, when the run could not be made
// or the program did not behave as a scanning program does.
bool RunScan(const RunPlan& plan, RunResult& result, std::string& error);

}  // namespace bench
