// Waiting on the host: the one wait under every pause and every key wait. It wakes at once
// when the program is told to end (SIGINT, from Ctrl-C or sent; SIGTERM; SIGHUP), when the
// terminal goes away, and when the terminal changes size, and says which to its caller. It
// owns the handlers of those signals, which only note them, and the process's ending by a
// signal once the caller has given the terminal back.
#pragma once

#include <cstdint>

namespace terminal::wait {

// A deadline that never comes.
constexpr std::uint64_t kForever = UINT64_MAX;

// Starts catching the signals. Call before the terminal library starts, so that it leaves
// them to us. A signal that was ignored when the program started stays ignored (as under
// nohup).
void Start();
// Puts the signals back as Start found them. A signal sent after this has its usual effect.
void Stop();

// From now on the waits watch no terminal, for a run without one: standard input may be
// anything, even closed, and is never read.
void WithoutTerminal();

// Nanoseconds on the monotonic clock.
std::uint64_t Now();

enum class Woke {
  kDeadline,  // the deadline has passed
  kInput,     // standard input has something to read (asked for with `input`)
  kResized,   // the terminal changed size; the deadline has not passed yet
  kEnding,    // an ending signal came: EndingSignal() tells which
  kHungUp,    // the terminal went away
};

// Waits until `deadline` (Now's scale) has passed or, with `input`, until standard input
// has something to read, or until one of the events above. Never ends early for anything
// else.
Woke Until(std::uint64_t deadline, bool input);

// The ending signal noted, or 0.
int EndingSignal();
// Whether the program answers `signal` itself (it was not ignored at the start).
bool Catches(int signal);

// Ends the process by `signal`, with the status a shell expects of it, once the caller has
// given the terminal back: keys typed ahead are dropped (they were meant for this program,
// not for the shell that gets the terminal next; a run without a terminal leaves them) and
// the signals put back first.
[[noreturn]] void EndBy(int signal);

}  // namespace terminal::wait
