// The wait, on Linux. A long wait is one ppoll on standard input and on the handlers' pipe,
// so a signal that comes just before it still wakes it; clock_nanosleep keeps the precise
// end. A short one, a millisecond between a conversion and its reading, is a single
// clock_nanosleep to its deadline, with the handlers' notes read before and after it (a
// signal cuts it short with EINTR); the terminal is looked at only every few tens of
// milliseconds, so that one gone away without a SIGHUP (under nohup) is still noticed.
// What the handlers do for the wait (starting and stopping, the writes' bracket, an ending
// from a handler) is theirs, in signals.cpp; the wait's functions for it hand it on.
#include "platform/terminal/wait.hpp"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <ctime>

#include "platform/terminal/signals.hpp"

namespace terminal::wait {

namespace {

constexpr std::uint64_t kNanosPerSecond = 1000000000u;
// A stretch this short is slept in one go, deaf to the terminal: nothing it says waits
// longer than this, and a signal still ends the sleep.
constexpr std::uint64_t kDeafAtMost = 8 * kNanosPerMilli;

// The channel watched, and what its loss calls.
int watched = -1;
void (*watchedGone)() = nullptr;

// A watched channel whose other end has gone ends the run from here.
void AnswerWatched(short events) {
  if (!(events & (POLLHUP | POLLERR | POLLNVAL)) || watchedGone == nullptr) return;
  void (*gone)() = watchedGone;
  watched = -1;
  watchedGone = nullptr;
  gone();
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
// rest.
std::uint64_t PollMargin(std::uint64_t remaining) {
  return remaining / 200 + kNanosPerMilli;
}

bool PollFirst(std::uint64_t deadline, std::uint64_t remaining) {
  return deadline == kForever || remaining > PollMargin(remaining) + kDeafAtMost;
}

// False when a signal cut the sleep short.
bool SleepUntil(std::uint64_t deadline) {
  timespec at = Timespec(deadline);
  return clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == 0;
}

// One ppoll on the terminal and the handlers' pipe: nullptr waits for ever. Returns the
// events on standard input.
short Look(Looks& looks, const timespec* timeout, bool input) {
  // A negative descriptor is one ppoll leaves alone.
  int terminal = looks.headless ? -1 : STDIN_FILENO;
  pollfd fds[3] = {{terminal, static_cast<short>(input ? POLLIN : 0), 0},
                   {signals::WakeFd(), POLLIN, 0},
                   {watched, 0, 0}};
  int n = ppoll(fds, 3, timeout, nullptr);
  looks.lastLook = Now();
  if (n <= 0) return 0;
  if (fds[1].revents & POLLIN) signals::DrainWake();
  AnswerWatched(fds[2].revents);
  return fds[0].revents;
}

// What the handlers noted, in the order it matters.
bool Noted(Woke& woke) {
  if (EndingSignal() != 0) {
    woke = Woke::kEnding;
    return true;
  }
  if (signals::TakeResize()) {
    woke = Woke::kResized;
    return true;
  }
  return false;
}

bool Answer(short events, Woke& woke) {
  if (Noted(woke)) return true;
  if (events & (POLLHUP | POLLERR | POLLNVAL)) {
    woke = Woke::kHungUp;
    return true;
  }
  if (events & POLLIN) {
    woke = Woke::kInput;
    return true;
  }
  return false;
}

}  // namespace

Woke UntilWritable(const Looks& looks, int fd) {
  for (;;) {
    Woke woke = Woke::kOutput;
    if (Noted(woke)) return woke;
    int terminal = looks.headless ? -1 : STDIN_FILENO;
    pollfd fds[4] = {
        {fd, POLLOUT, 0}, {signals::WakeFd(), POLLIN, 0}, {terminal, 0, 0}, {watched, 0, 0}};
    int n = ppoll(fds, 4, nullptr, nullptr);
    if (n <= 0) continue;
    if (fds[1].revents & POLLIN) signals::DrainWake();
    if (Noted(woke)) return woke;
    AnswerWatched(fds[3].revents);
    if (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) return Woke::kHungUp;
    if (fds[0].revents != 0) return Woke::kOutput;
  }
}

void Start() {
  signals::Install();
}

void Stop() {
  signals::Remove();
}

void RunHeadless(Looks& looks) {
  looks.headless = true;
}

void Watch(int fd, void (*gone)()) {
  watched = gone != nullptr ? fd : -1;
  watchedGone = gone;
}

int EndingSignal() {
  return signals::Ending();
}

bool Catches(int signal) {
  return signals::Catches(signal);
}

void BeginOutput() {
  signals::BeginOutput();
}

void EndOutput() {
  signals::EndOutput();
}

// A run without a terminal has none to give back.
void GivingBack(const Looks& looks, int signal) {
  if (!looks.headless) signals::GivingBack(signal);
}

// Keys typed ahead were meant for this program, not for the shell that gets the terminal
// next; a run without a terminal leaves standard input alone.
void EndBy(const Looks& looks, int signal) {
  if (!looks.headless) tcflush(STDIN_FILENO, TCIFLUSH);
  signals::Die(signal);
}

std::uint64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * kNanosPerSecond +
         static_cast<std::uint64_t>(t.tv_nsec);
}

Woke Until(Looks& looks, std::uint64_t deadline, bool input) {
  Woke woke = Woke::kDeadline;
  for (;;) {
    if (Noted(woke)) return woke;
    std::uint64_t now = Now();
    std::uint64_t remaining = deadline > now ? deadline - now : 0;
    if (PollFirst(deadline, remaining)) {
      timespec timeout = Timespec(deadline == kForever ? 0 : remaining - PollMargin(remaining));
      if (Answer(Look(looks, deadline == kForever ? nullptr : &timeout, input), woke)) return woke;
      continue;
    }
    if (now - looks.lastLook >= kFrame) {
      timespec none{};
      if (Answer(Look(looks, &none, input), woke)) return woke;
    }
    if (remaining > 0 && !SleepUntil(deadline)) continue;
    if (Noted(woke)) return woke;
    return Woke::kDeadline;
  }
}

}  // namespace terminal::wait
