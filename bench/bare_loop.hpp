// The yardstick for the program's processor time and period: a bare loop of the scan's own
// sleeps (96 of 1 ms and one of 1000 ms a cycle, each to an absolute deadline taken as it
// begins, with the finest timer slack) and nothing else, run beside the program so that
// both meet the same machine at the same time.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace bench {

struct BareLoop {
  pid_t pid = -1;
  int from = -1;  // what the loop reports, one Lap a cycle
};

struct BareResult {
  std::vector<double> startsMs;  // each cycle's start, on NowMs' clock
  std::vector<double> cpuMs;     // the loop's processor time at each start
};

// Starts the loop for `cycles` cycles. False, with the reason in `error`, when it cannot.
bool StartBareLoop(int cycles, BareLoop& loop, std::string& error);

// Waits for the loop to end and collects what it reported.
BareResult FinishBareLoop(BareLoop& loop);

}  // namespace bench
