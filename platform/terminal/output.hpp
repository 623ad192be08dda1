// The bytes on their way to the terminal: written so that no write ever blocks, and what
// the terminal has not taken kept here until it does. A Line owns the terminal's
// descriptor for output and knows whether the line has taken the last update: from the
// bytes still kept here, from the driver's own queue where it reports one (a serial port),
// and, on a line set to a slow speed, from the time its bytes take at that speed. The one
// Line is part of the host terminal (platform/terminal/host.hpp).
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace terminal::output {

class Line {
 public:
  // Takes standard output's terminal for output; Close gives it back.
  void Open();
  void Close();

  // Where the next update is made, `capacity` bytes; Send sends the first `length`.
  char* Space();
  std::size_t Capacity();
  void Send(std::size_t length);

  // Whether the line has not yet taken the last update: one made now would only wait behind
  // it. Sends more of what is kept, as the terminal takes it.
  bool Behind();
  // Whether the screen has changes held back for the line (the display notes it), so that a
  // pause or a key wait looks at the line again a frame later.
  void Deferred(bool held);
  bool Deferred();

  // Sends everything kept, waiting for the terminal as long as it takes; an ending signal
  // cuts the wait short (platform/terminal/wait.hpp).
  void Drain();

  // The terminal's bell, after whatever is kept.
  void Ring();

 private:
  // Room for a whole screen drawn afresh in changing colours, and then some.
  static constexpr std::size_t kBuffer = 64 * 1024;

  std::uint64_t NanosPerByte();
  void Blocking(bool blocking);
  void Taken(std::size_t n);
  void Push();
  bool DriverBehind();

  char buffer[kBuffer];
  std::size_t head = 0;  // what is kept: [head, tail)
  std::size_t tail = 0;
  int fd = STDOUT_FILENO;
  bool ownFile = false;
  bool opened = false;
  bool deferred = false;
  // On a line set slower than any pseudo-terminal's default, the time each byte takes there,
  // and when the line will have sent what it was given.
  std::uint64_t nanosPerByte = 0;
  std::uint64_t lineFreeAt = 0;
  // Standard output's flags as each write found them, put back after it: a flag the shell
  // set stays set.
  int flagsFound = -1;
};

}  // namespace terminal::output
