// The signal handlers under the wait (platform/terminal/signals.cpp), as the wait itself
// (platform/terminal/wait.cpp) meets them: what they noted, and the pipe they wake it by.
// Everything else of theirs is in wait.hpp.
#pragma once

namespace terminal::signals {

// Whether a resize came since the last call.
bool TakeResize();
// The read end of the pipe a handler writes a byte to, so that a wait about to begin when
// the signal comes still wakes; -1 before Start.
int WakeFd();
// Empties that pipe.
void DrainWake();
// Whether the run has no terminal (wait::RunHeadless).
bool Headless();

}  // namespace terminal::signals
