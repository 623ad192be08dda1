// The output on Linux. The terminal is opened a second time for writing, with O_NONBLOCK on
// that open file of our own, so the shell, which shares standard output's, never finds it
// non-blocking; where that cannot be had, O_NONBLOCK is set on standard output around each
// write instead.
#include "platform/terminal/output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/terminal/wait.hpp"

namespace terminal::output {

namespace {

constexpr std::uint64_t kNanosPerSecond = 1000000000u;
// A line that can send its queue within a frame, as the screen is shown, is free.
using wait::kFrame;

struct Speed {
  speed_t code;
  unsigned baud;
};
constexpr Speed kSlowSpeeds[] = {{B300, 300},   {B600, 600},   {B1200, 1200},  {B2400, 2400},
                                 {B4800, 4800}, {B9600, 9600}, {B19200, 19200}};

}  // namespace

// Ten bits a byte: a start bit, eight data bits and a stop bit.
std::uint64_t Line::NanosPerByte() {
  termios modes{};
  if (tcgetattr(fd, &modes) != 0) return 0;
  speed_t speed = cfgetospeed(&modes);
  for (const Speed& slow : kSlowSpeeds)
    if (slow.code == speed) return kNanosPerSecond * 10 / slow.baud;
  return 0;
}

void Line::Blocking(bool blocking) {
  if (ownFile) return;
  if (!blocking) {
    flagsFound = fcntl(fd, F_GETFL);
    if (flagsFound >= 0) fcntl(fd, F_SETFL, flagsFound | O_NONBLOCK);
  } else if (flagsFound >= 0) {
    fcntl(fd, F_SETFL, flagsFound);
  }
}

void Line::Taken(std::size_t n) {
  if (nanosPerByte == 0) return;
  std::uint64_t now = wait::Now();
  if (lineFreeAt < now) lineFreeAt = now;
  lineFreeAt += n * nanosPerByte;
}

// Writes what is kept until the terminal takes no more for now.
void Line::Push() {
  if (head == tail) return;
  wait::BeginOutput();
  Blocking(false);
  while (head < tail) {
    ssize_t n = write(fd, buffer + head, tail - head);
    if (n > 0) {
      head += static_cast<std::size_t>(n);
      Taken(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  Blocking(true);
  wait::EndOutput();
  if (head == tail) head = tail = 0;
}

bool Line::DriverBehind() {
  int queued = 0;
  if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return false;
  // What the line sends in a frame may still be queued: the next update then follows it
  // without a gap.
  std::uint64_t perByte = nanosPerByte != 0 ? nanosPerByte : kNanosPerSecond * 10 / 38400;
  return static_cast<std::uint64_t>(queued) * perByte > kFrame;
}

void Line::Open() {
  if (opened) return;
  int own = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  ownFile = own >= 0 && isatty(own);
  if (!ownFile && own >= 0) close(own);
  fd = ownFile ? own : STDOUT_FILENO;
  head = tail = 0;
  nanosPerByte = NanosPerByte();
  lineFreeAt = 0;
  deferred = false;
  opened = true;
}

void Line::Close() {
  if (!opened) return;
  if (ownFile) close(fd);
  fd = STDOUT_FILENO;
  ownFile = false;
  opened = false;
  head = tail = 0;
  deferred = false;
}

char* Line::Space() {
  return buffer + tail;
}

std::size_t Line::Capacity() {
  return kBuffer - tail;
}

void Line::Send(std::size_t length) {
  tail += length;
  Push();
}

bool Line::Behind() {
  Push();
  if (head != tail) return true;
  if (nanosPerByte != 0 && lineFreeAt > wait::Now() + kFrame) return true;
  return DriverBehind();
}

void Line::Deferred(bool held) {
  deferred = held;
}

bool Line::Deferred() {
  return deferred;
}

void Line::Drain() {
  for (;;) {
    Push();
    if (head == tail) return;
    pollfd terminal{fd, POLLOUT, 0};
    wait::BeginOutput();
    int n = poll(&terminal, 1, -1);
    wait::EndOutput();
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (terminal.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      head = tail = 0;  // the terminal is gone: nobody will read it
      return;
    }
  }
}

// A terminal that cannot ring is no reason to stop reading keys.
void Line::Ring() {
  if (head == tail) {
    const char bell = '\a';
    wait::BeginOutput();
    Blocking(false);
    ssize_t n = write(fd, &bell, 1);
    Blocking(true);
    wait::EndOutput();
    if (n == 1 || !opened) return;
  }
  if (tail < kBuffer) buffer[tail++] = '\a';
}

}  // namespace terminal::output
