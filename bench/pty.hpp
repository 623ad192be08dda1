// A program run in a pseudo-terminal, as a user runs it from a terminal emulator: keys are
// typed into it, its output is read as it arrives, and its end is reaped with the resources
// it used.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bench {

struct Child {
  int master = -1;  // the terminal emulator's side of the pseudo-terminal
  pid_t pid = -1;
};

struct Launch {
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> environment;  // set on top of ours
  int rows = 50;
  int columns = 80;
  int baud = 0;  // the line's speed, as a serial port's is set; 0 leaves the terminal's own
  bool errorsToNull = false;  // standard error away from the terminal, so that nothing but
                              // the program's screen reaches it
};

// Milliseconds on the monotonic clock.
double NowMs();

// Starts the program on a new pseudo-terminal of the given size. False, with the reason in
// `error`, when the terminal cannot be had.
bool Spawn(const Launch& launch, Child& child, std::string& error);

// Waits until output arrives or the deadline (NowMs) passes, and reads what is there.
// Returns the bytes read, 0 at the deadline, -1 once the program has closed the terminal.
long ReadUntil(const Child& child, double deadlineMs, char* buffer, std::size_t size);

// Types keys as raw bytes ("\r" is Enter, "\x1b" is ESC).
void Type(const Child& child, std::string_view keys);

// Processor time (user and system) the running program has used so far, in nanoseconds, as
// the scheduler accounts it; -1 where the host does not say.
std::int64_t CpuNanos(pid_t pid);

struct Ending {
  int status = -1;  // as wait4 gives it
  rusage usage{};
};

// Reads and drops the program's last output until it ends, and reaps it. A program still
// running after `timeoutMs` is killed. The terminal is closed either way.
Ending Reap(Child& child, double timeoutMs);

}  // namespace bench
