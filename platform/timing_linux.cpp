// The host's monotonic clock, and pauses that sleep on it.
#include <sys/prctl.h>

#include <cerrno>
#include <ctime>

#include "platform/display.hpp"
#include "platform/timing.hpp"

namespace timing {

namespace {

constexpr long kNanosPerSecond = 1000000000L;

// The kernel may stretch a sleep by the thread's timer slack (50 us by default); the scan's
// 97 pauses a cycle would add up to several milliseconds, so ask for the finest slack.
void UseFinestTimerSlack() {
  static bool done = false;
  if (done) return;
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  done = true;
}

timespec After(unsigned ms) {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_sec += ms / 1000;
  t.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
  if (t.tv_nsec >= kNanosPerSecond) {
    t.tv_nsec -= kNanosPerSecond;
    ++t.tv_sec;
  }
  return t;
}

}  // namespace

void delay(unsigned ms) {
  UseFinestTimerSlack();
  display::Present();
  timespec deadline = After(ms);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

std::uint64_t NowMicros() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(t.tv_nsec) / 1000u;
}

}  // namespace timing
