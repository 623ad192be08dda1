// The host's monotonic clock, and pauses that sleep on it.
#include <sys/prctl.h>

#include "platform/display.hpp"
#include "platform/hostwait.hpp"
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

// A pause shorter than this is not worth a trip to the terminal of its own: each trip is a
// round of ncurses output with its colour changes and cursor moves, a few dozen bytes on
// the line. What was written before such a pause shows at the next longer pause, or once
// short pauses have gone on this long; the scan's 96 conversion pauses then send their
// rows as one screen instead of 96 pieces, and the eye sees no lag.
constexpr unsigned kShowWithinMs = 100;
constexpr std::uint64_t kNever = ~std::uint64_t{0};
std::uint64_t behindSince = kNever;

void ShowScreen(unsigned ms, std::uint64_t now) {
  if (ms < kShowWithinMs) {
    if (behindSince == kNever) behindSince = now;
    if (now - behindSince < std::uint64_t{kShowWithinMs} * kNanosPerMilli) return;
  }
  display::Present();
  behindSince = kNever;
}

}  // namespace

// The pause is measured from an absolute deadline, so nothing that wakes it on the way (a
// resize redrawn at once) lengthens or shortens it, and the time spent drawing is part of
// it rather than added to it.
void delay(unsigned ms) {
  UseFinestTimerSlack();
  std::uint64_t now = hostwait::Now();
  ShowScreen(ms, now);
  hostwait::Until(now + ms * kNanosPerMilli, false);
}

std::uint64_t NowMicros() {
  return hostwait::Now() / 1000u;
}

}  // namespace timing
