// The host's monotonic clock, and pauses that sleep on it.
#include "platform/timing.hpp"

#include <sys/prctl.h>

#include "platform/display.hpp"
#include "platform/terminal/host.hpp"
#include "platform/terminal/session.hpp"
#include "platform/terminal/wait.hpp"

namespace timing {

namespace {

using terminal::wait::kFrame;
using terminal::wait::kNanosPerMilli;

// The kernel may stretch a sleep by the thread's timer slack (50 us by default); the scan's
// 97 pauses a cycle would add up to several milliseconds, so ask for the finest slack.
void UseFinestTimerSlack() {
  static bool done = false;
  if (done) return;
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  done = true;
}

}  // namespace

// The screen is shown in frames: what was written is shown before a pause once a frame has
// passed since the last showing, and always before a pause of a frame or longer, so that
// the 1 ms pauses between a conversion and its reading send a frame's rows in one update
// rather than a row each, and the screen is never behind while the program waits for the
// cycle's second. A row written during the short pauses thus reaches the terminal within a
// frame (the first row after a showing comes a pause after it). The cursor is left to the
// next key wait. The pause is measured from an absolute deadline, so nothing that wakes it
// on the way (a resize redrawn at once) lengthens or shortens it, and the time spent drawing
// is part of it rather than added to it. Keys typed meanwhile are read as they come
// (platform/terminal/input.hpp).
void delay(unsigned ms) {
  terminal::Host& host = terminal::Held();
  std::uint64_t& lastShown = host.lastShown;
  UseFinestTimerSlack();
  std::uint64_t now = terminal::wait::Now();
  std::uint64_t length = ms * kNanosPerMilli;
  std::uint64_t deadline = now + length;
  if (length >= kFrame || now - lastShown >= kFrame) {
    display::PresentText();
    lastShown = now;
  }
  // Changes held back for a slow line go out a frame after it is free, within the pause.
  while (host.line.Deferred() && terminal::wait::Now() + kFrame < deadline) {
    host.reader.Pause(terminal::wait::Now() + kFrame);
    display::PresentText();
    lastShown = terminal::wait::Now();
  }
  host.reader.Pause(deadline);
}

// The same sleep and the same looks at the keys and the terminal, without the showing. The
// frames are still counted from the last showing, so the next delay shows the screen.
void delayUnshown(unsigned ms) {
  UseFinestTimerSlack();
  terminal::Held().reader.Pause(terminal::wait::Now() + ms * kNanosPerMilli);
}

void Sleep(unsigned ms) {
  terminal::session::Wait(terminal::wait::Now() + ms * kNanosPerMilli, false);
}

void AwaitOutput(int fd) {
  terminal::session::AwaitOutput(fd);
}

std::uint64_t NowMicros() {
  return terminal::wait::Now() / 1000u;
}

}  // namespace timing
