// The wait, on Linux: ppoll on standard input with the ending signals let through only
// while it waits, and clock_nanosleep for the precise end of a pause.
//
// Outside a wait those signals are blocked, so a handler can never run in the middle of
// the terminal library; one that comes then stays pending, and the next wait (at most a
// millisecond away while the scan runs) takes it at once, as ppoll unblocks it atomically.
#include "platform/terminal/wait.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <ctime>

namespace terminal::wait {

namespace {

constexpr std::uint64_t kNanosPerSecond = 1000000000u;
constexpr std::uint64_t kNanosPerMilli = 1000000u;

constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

volatile std::sig_atomic_t endingSignal = 0;
volatile std::sig_atomic_t resized = 0;

bool started = false;
bool caught[kSignalCount];
struct sigaction before[kSignalCount];
sigset_t maskBefore;
sigset_t maskWhileWaiting;

extern "C" void NoteEnding(int signal) {
  if (endingSignal == 0) endingSignal = signal;
}

extern "C" void NoteResize(int) {
  resized = 1;
}

bool IsEnding(int signal) {
  for (int s : kEnding)
    if (s == signal) return true;
  return false;
}

void Catch(int i) {
  int signal = kSignals[i];
  sigaction(signal, nullptr, &before[i]);
  caught[i] = !IsEnding(signal) || before[i].sa_handler != SIG_IGN;
  if (!caught[i]) return;
  struct sigaction action {};
  action.sa_handler = IsEnding(signal) ? NoteEnding : NoteResize;
  sigfillset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

timespec Timespec(std::uint64_t nanos) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(nanos / kNanosPerSecond);
  t.tv_nsec = static_cast<long>(nanos % kNanosPerSecond);
  return t;
}

// The kernel lets a poll-family timeout run late by a part of its length (0.1%, or 0.5%
// for a niced process): 1 ms on the scan's one-second pause. So ppoll stops that much short
// of the deadline and clock_nanosleep, which keeps to the thread's timer slack, sleeps the
// rest; a signal in that last stretch waits a few milliseconds at most.
std::uint64_t PollMargin(std::uint64_t remaining) {
  return remaining / 200 + kNanosPerMilli;
}

void SleepUntil(std::uint64_t deadline) {
  timespec at = Timespec(deadline);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
  }
}

// One ppoll: nullptr timeout waits for ever. Returns the events on standard input.
bool withoutTerminal = false;

// A negative descriptor is one ppoll leaves alone.
short Poll(const timespec* timeout, bool input) {
  pollfd terminal{withoutTerminal ? -1 : STDIN_FILENO, static_cast<short>(input ? POLLIN : 0), 0};
  int n = ppoll(&terminal, 1, timeout, started ? &maskWhileWaiting : nullptr);
  return n > 0 ? terminal.revents : 0;
}

}  // namespace

bool Catches(int signal) {
  for (int i = 0; i < kSignalCount; ++i)
    if (kSignals[i] == signal) return started && caught[i];
  return false;
}

void WithoutTerminal() {
  withoutTerminal = true;
}

void Start() {
  if (started) return;
  sigset_t ours;
  sigemptyset(&ours);
  for (int signal : kSignals) sigaddset(&ours, signal);
  sigprocmask(SIG_BLOCK, &ours, &maskBefore);
  maskWhileWaiting = maskBefore;
  for (int signal : kSignals) sigdelset(&maskWhileWaiting, signal);
  for (int i = 0; i < kSignalCount; ++i) Catch(i);
  started = true;
}

void Stop() {
  if (!started) return;
  started = false;
  for (int i = 0; i < kSignalCount; ++i)
    if (caught[i]) sigaction(kSignals[i], &before[i], nullptr);
  sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
}

std::uint64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * kNanosPerSecond +
         static_cast<std::uint64_t>(t.tv_nsec);
}

Woke Until(std::uint64_t deadline, bool input) {
  for (;;) {
    std::uint64_t now = Now();
    std::uint64_t remaining = deadline > now ? deadline - now : 0;
    short events = 0;
    if (deadline == kForever) {
      events = Poll(nullptr, input);
    } else if (remaining > PollMargin(remaining)) {
      timespec timeout = Timespec(remaining - PollMargin(remaining));
      events = Poll(&timeout, input);
    } else {
      if (remaining > 0) SleepUntil(deadline);
      timespec none{};
      events = Poll(&none, input);
      remaining = 0;
    }
    if (endingSignal != 0) return Woke::kEnding;
    if (events & (POLLHUP | POLLERR | POLLNVAL)) return Woke::kHungUp;
    if (resized) {
      resized = 0;
      return Woke::kResized;
    }
    if (events & POLLIN) return Woke::kInput;
    if (remaining == 0) return Woke::kDeadline;
  }
}

int EndingSignal() {
  return endingSignal;
}

void EndBy(int signal) {
  if (!withoutTerminal) tcflush(STDIN_FILENO, TCIFLUSH);  // a run without one leaves it be
  Stop();
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace terminal::wait
