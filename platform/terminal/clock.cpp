// The host's monotonic clock, and pauses that sleep on it.
#include <sys/prctl.h>

#include "platform/display.hpp"
#include "platform/terminal/input.hpp"
#include "platform/terminal/wait.hpp"
#include "platform/timing.hpp"

namespace timing {

namespace {

constexpr std::uint64_t kNanosPerMilli = 1000000u;

// The kernel may stretch a sleep by the thread's timer slack (50 us by default); the scan's
// 97 pauses a cycle would add up to several milliseconds, so ask for the finest slack.
void UseFinestTimerSlack() {
  static bool done = false;
  if (done) return;
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  done = true;
}

}  // namespace

// What was written is on the screen before every pause, the 1 ms ones between a conversion
// and its reading too, so each row shows as soon as it is written; the cursor is left to
// the next key wait. The pause is measured
// from an absolute deadline, so nothing that wakes it on the way (a resize redrawn at once)
// lengthens or shortens it, and the time spent drawing is part of it rather than added to
// it. Keys typed meanwhile are read as they come (platform/terminal/input.hpp).
void delay(unsigned ms) {
  UseFinestTimerSlack();
  std::uint64_t now = terminal::wait::Now();
  display::PresentText();
  terminal::input::Pause(now + ms * kNanosPerMilli);
}

std::uint64_t NowMicros() {
  return terminal::wait::Now() / 1000u;
}

}  // namespace timing
