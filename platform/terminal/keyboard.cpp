// The keyboard read from the host terminal: its bytes as they come, stamped with the time
// they were read, made into key codes by the console's key decoder.
#include "platform/keyboard.hpp"

#include <poll.h>
#include <unistd.h>

#include "platform/console/keys.hpp"
#include "platform/display.hpp"
#include "platform/terminal/session.hpp"

namespace keyboard {

namespace {

constexpr int kReadSize = 64;

// Reads what the terminal has sent so far, without waiting. What the decoder has no room
// for waits in the terminal's own buffer.
void ReadArrived() {
  while (keys::Room() >= kReadSize) {
    pollfd terminal{STDIN_FILENO, POLLIN, 0};
    if (poll(&terminal, 1, 0) <= 0 || !(terminal.revents & POLLIN)) return;
    unsigned char bytes[kReadSize];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n <= 0) return;
    std::uint64_t at = terminal::wait::Now();
    for (ssize_t i = 0; i < n; ++i) keys::Put(bytes[i], at);
    if (n < kReadSize) return;
  }
}

int pending = keys::kNone;

// The next key from what has come. A key whose bytes are still coming (a slow line delivers
// a sequence byte by byte) is waited for, up to the escape delay after its last byte.
int TakeKey() {
  ReadArrived();
  for (;;) {
    int key = keys::Take(terminal::wait::Now());
    if (key != keys::kNone) return key;
    std::uint64_t decided = keys::DecidedAt();
    if (decided == keys::kNever) return keys::kNone;
    terminal::session::Wait(decided, true);
    ReadArrived();
  }
}

}  // namespace

// A look at the terminal too, so that a program polling for keys still hears signals.
bool kbhit() {
  if (pending == keys::kNone) pending = TakeKey();
  if (pending == keys::kNone) terminal::session::Wait(0, false);
  return pending != keys::kNone;
}

int getch() {
  display::Present();
  while (pending == keys::kNone) {
    pending = TakeKey();
    if (pending == keys::kNone) terminal::session::Wait(terminal::wait::kForever, true);
  }
  int key = pending;
  pending = keys::kNone;
  return key;
}

}  // namespace keyboard
