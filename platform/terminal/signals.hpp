// The signal handlers under the wait (platform/terminal/signals.cpp), as the wait itself
// (platform/terminal/wait.cpp) meets them: putting them in place and back, what they noted,
// the pipe they wake it by, and the ending from a handler around the terminal's writes.
// What each means to the program is said in wait.hpp, whose functions these are under.
#pragma once

namespace terminal::signals {

// Notes the terminal's modes and puts the handlers in place (wait::Start); puts back what
// was there before (wait::Stop).
void Install();
void Remove();
// Whether the program answers `signal` itself (it was not ignored at the start).
bool Catches(int signal);

// The ending signal noted, or 0.
int Ending();
// Whether a resize came since the last call.
bool TakeResize();
// The read end of the pipe a handler writes a byte to, so that a wait about to begin when
// the signal comes still wakes; -1 before Install.
int WakeFd();
// Empties that pipe.
void DrainWake();

// The writes to the terminal and its giving back, during which an ending is the handler's
// (wait::BeginOutput, wait::EndOutput, wait::GivingBack).
void BeginOutput();
void EndOutput();
void GivingBack(int signal);

// Puts the signals back and dies of `signal`, with the status a shell expects of it.
[[noreturn]] void Die(int signal);

}  // namespace terminal::signals
