#include "bench/bare_loop.hpp"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "bench/pty.hpp"

namespace bench {

namespace {

constexpr int kShortSleeps = 96;
constexpr std::uint64_t kShortNs = 1000000;
constexpr std::uint64_t kLongNs = 1000000000;

struct Lap {
  double startMs;
  double cpuMs;
};

std::uint64_t Nanos(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
}

void Sleep(std::uint64_t ns) {
  std::uint64_t deadline = Nanos(CLOCK_MONOTONIC) + ns;
  timespec at{static_cast<time_t>(deadline / 1000000000u),
              static_cast<long>(deadline % 1000000000u)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

// The loop's own clock reading once a cycle is its only work besides the sleeps.
[[noreturn]] void Loop(int cycles, int to) {
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  for (int cycle = 0; cycle <= cycles; ++cycle) {
    Lap lap{NowMs(), static_cast<double>(Nanos(CLOCK_PROCESS_CPUTIME_ID)) / 1e6};
    if (write(to, &lap, sizeof lap) != static_cast<ssize_t>(sizeof lap)) _exit(1);
    for (int i = 0; i < kShortSleeps; ++i) Sleep(kShortNs);
    Sleep(kLongNs);
  }
  _exit(0);
}

}  // namespace

bool StartBareLoop(int cycles, BareLoop& loop, std::string& error) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("cannot start the bare loop: ") + std::strerror(errno);
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    error = std::string("cannot start the bare loop: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    close(fds[0]);
    Loop(cycles, fds[1]);
  }
  close(fds[1]);
  loop.pid = pid;
  loop.from = fds[0];
  return true;
}

BareResult FinishBareLoop(BareLoop& loop) {
  BareResult result;
  Lap lap{};
  while (read(loop.from, &lap, sizeof lap) == static_cast<ssize_t>(sizeof lap)) {
    result.startsMs.push_back(lap.startMs);
    result.cpuMs.push_back(lap.cpuMs);
  }
  close(loop.from);
  waitpid(loop.pid, nullptr, 0);
  loop = BareLoop{};
  return result;
}

}  // namespace bench
