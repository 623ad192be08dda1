// A clock that does not wait, for LD_PRELOAD: the monotonic clock runs as it does, and each
// pause moves it on to the pause's end at once instead of sleeping, so that a run without
// a terminal of thousands of cycles (a day's replay) takes the time of its work alone. What
// the program waits on (its signal pipe) is still looked at, without waiting.
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <time.h>

#include <cstdint>

namespace {

constexpr std::int64_t kNanos = 1000000000;

std::int64_t ahead = 0;  // how far the pauses have moved the clock, in nanoseconds

template <typename F>
F Real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

std::int64_t NanosOf(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * kNanos + t.tv_nsec;
}

timespec SpecOf(std::int64_t nanos) {
  return {static_cast<time_t>(nanos / kNanos), static_cast<long>(nanos % kNanos)};
}

bool Monotonic(clockid_t clock) {
  return clock == CLOCK_MONOTONIC || clock == CLOCK_MONOTONIC_RAW ||
         clock == CLOCK_MONOTONIC_COARSE || clock == CLOCK_BOOTTIME;
}

}  // namespace

extern "C" {

int clock_gettime(clockid_t clock, timespec* t) {
  static auto real = Real<int (*)(clockid_t, timespec*)>("clock_gettime");
  int done = real(clock, t);
  if (done == 0 && Monotonic(clock)) *t = SpecOf(NanosOf(*t) + ahead);
  return done;
}

int clock_nanosleep(clockid_t clock, int flags, const timespec* at, timespec* left) {
  if (!Monotonic(clock)) {
    static auto real = Real<int (*)(clockid_t, int, const timespec*, timespec*)>("clock_nanosleep");
    return real(clock, flags, at, left);
  }
  std::int64_t length = NanosOf(*at);
  if ((flags & TIMER_ABSTIME) != 0) {
    timespec now{};
    clock_gettime(clock, &now);
    length -= NanosOf(now);
  }
  if (length > 0) ahead += length;
  return 0;
}

int nanosleep(const timespec* length, timespec* left) {
  return clock_nanosleep(CLOCK_MONOTONIC, 0, length, left);
}

int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
  static auto real = Real<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll");
  timespec none{};
  int ready = real(fds, count, timeout == nullptr ? nullptr : &none, mask);
  if (ready == 0 && timeout != nullptr) ahead += NanosOf(*timeout);
  return ready;
}

}  // extern "C"
