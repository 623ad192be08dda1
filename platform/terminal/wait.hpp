// Waiting on the host, and every signal's way out: the one wait under every pause and every
// key wait, and the handlers of all the signals that would end the process. The wait wakes
// at once when the program is told to end (SIGINT, from Ctrl-C or sent; SIGTERM; SIGHUP;
// any other signal whose default ends a process), when the terminal goes away, and when the
// terminal changes size, and says which to its caller. The module owns the handlers, the
// terminal's modes as the program found them, and the process's ending by a signal once the
// caller has given the terminal back, or at once, from the handler, where the caller cannot.
#pragma once

#include <cstdint>

namespace terminal::wait {

// A deadline that never comes.
constexpr std::uint64_t kForever = UINT64_MAX;

constexpr std::uint64_t kNanosPerMilli = 1000000u;
// A frame, the rhythm of the screen and of the looks at the terminal. A PC redraws its text
// screen 60 to 70 times a second, so showing the screen this often loses nothing a person
// could have seen on one. A terminal looked at this often is found gone well inside the
// 100 ms allowed, and keys typed while the program draws are read (and stamped) within the
// key decoder's escape delay of their coming.
constexpr std::uint64_t kFrame = 16 * kNanosPerMilli;

// What the waits look at: whether the run has a terminal, and when they last looked at it.
// The host terminal's (platform/terminal/host.hpp).
struct Looks {
  bool headless = false;  // a run without a terminal: none to give back, none to watch
  std::uint64_t lastLook = 0;
};

// Notes the terminal's modes and starts catching the signals; sets SIGTSTP aside (ignored).
// Call before the terminal library starts, so that it leaves all of them to us. A signal
// that was ignored when the program started stays ignored (as SIGHUP under nohup).
void Start();
// Puts the signals back as Start found them. A signal sent after this has its usual effect.
void Stop();

// From now on the waits watch no terminal, for a run without one: standard input may be
// anything, even closed, and is never read, and an ending gives no terminal back.
void RunHeadless(Looks& looks);

// Nanoseconds on the monotonic clock.
std::uint64_t Now();

enum class Woke {
  kDeadline,  // the deadline has passed
  kInput,     // standard input has something to read (asked for with `input`)
  kResized,   // the terminal changed size; the deadline has not passed yet
  kEnding,    // an ending signal came: EndingSignal() tells which
  kHungUp,    // the terminal went away
  kOutput,    // the descriptor waited on takes output (or has failed: its write says how)
};

// Waits until `deadline` (Now's scale) has passed or, with `input`, until standard input
// has something to read, or until one of the events above. Never ends early for anything
// else. A pause of a few milliseconds is a single sleep: the terminal is looked at before
// it only once a frame (16 ms) has passed since the last look, so that one gone away is
// noticed and keys typed meanwhile are read within a frame of their coming.
// The look is noted in `watch`.
Woke Until(Looks& looks, std::uint64_t deadline, bool input);

// Waits until `fd`, opened without blocking, takes output, or until an ending signal, a
// resize or a lost terminal: a reader that takes nothing (a stalled pipe or FIFO) never
// holds the program, whatever the terminal is doing.
Woke UntilWritable(const Looks& looks, int fd);

// Has every wait also watch `fd` (-1: none), this process's end of a channel to another
// process the run cannot go on without: once the other end has gone, the wait calls `gone`,
// which reports it and ends the run (throws ending::Ended). A key wait at the dialogue
// notices it at once, a long pause within a frame.
void Watch(int fd, void (*gone)());

// The ending signal noted, or 0.
int EndingSignal();
// Whether the program answers `signal` itself (it was not ignored at the start).
bool Catches(int signal);

// Brackets every write to the terminal. A write to a terminal that has stopped taking
// output (Scroll Lock, flow control, a stalled connection) may never return, so an ending
// signal that comes meanwhile, or before it with no wait in between, ends the process from
// its handler: at once when the terminal takes no output, else after a short while unless
// the program has ended by then; the terminal's modes put back, its unsent output
// discarded. Nests.
void BeginOutput();
void EndOutput();

// Says that the terminal is about to be given back because of `signal`. A terminal that
// takes no output now is given back at once as from the handler (modes, output discarded)
// and the process ends; otherwise the caller has a short while to draw its last and give
// the terminal back before the same happens.
void GivingBack(const Looks& looks, int signal);

// Ends the process by `signal`, with the status a shell expects of it, once the caller has
// given the terminal back: keys typed ahead are dropped (they were meant for this program,
// not for the shell that gets the terminal next; a run without a terminal leaves them) and
// the signals put back first.
[[noreturn]] void EndBy(const Looks& looks, int signal);

}  // namespace terminal::wait
