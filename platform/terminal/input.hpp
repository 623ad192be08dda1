// The keys typed at the host terminal, read as they arrive. Whenever the program waits, in
// its pauses as in its key waits, the terminal's bytes are read at once, stamped with the
// time they were read (the moment they arrived, as the waits wake for them), and made into
// key codes by the key decoder (keys.hpp). The codes wait in arrival order, 15 at most, as
// in the PC's own keyboard buffer: a key that comes while it is full is dropped and the
// terminal's bell rings, as the PC beeped. ESC alone is never dropped: it goes ahead of the
// other keys waiting, and when the buffer is full the last key typed gives it its place.
// The one Reader is part of the host terminal
// (platform/terminal/host.hpp), over its key decoder and its output line.
#pragma once

#include <cstdint>

#include "keys/keys.hpp"
#include "platform/terminal/output.hpp"
#include "platform/terminal/wait.hpp"

namespace terminal::input {

constexpr int kQueueSize = 15;

class Reader {
 public:
  Reader(output::Line& line, keys::Decoder& decoder) : line(line), decoder(decoder) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Reads what the terminal has sent so far, without waiting. False when the terminal said
  // it had something to read and gave nothing.
  bool ReadArrived();

  // Waits until `deadline` has passed, reading keys as they come; for the pauses, which keep
  // their length whatever is typed.
  void Pause(std::uint64_t deadline);

  // Whether a whole key waits. A key whose bytes are still coming (a slow line sends a
  // sequence byte by byte) is waited for, through the session's wait, until the decoder can
  // tell what it is; nothing else is waited for.
  bool Waiting();

  // The next key in the order typed, or keys::kNone when none is whole; as Waiting does.
  int Take();

 private:
  void Ring();
  int& Slot(int i);
  void QueueEsc();
  void Queue(int key);
  void Decode(std::uint64_t now);
  wait::Woke WaitAndRead(std::uint64_t deadline, bool& watch);

  output::Line& line;
  keys::Decoder& decoder;
  int queue[kQueueSize];
  int first = 0;
  int count = 0;
  bool dropped = false;
};

}  // namespace terminal::input
