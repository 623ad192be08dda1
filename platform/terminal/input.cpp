// The terminal's bytes read with poll and read on standard input, which nothing else in the
// program reads (the terminfo library only describes the terminal).
#include "platform/terminal/input.hpp"

#include <poll.h>
#include <unistd.h>

#include "console/key_codes.hpp"
#include "keys/keys.hpp"
#include "platform/terminal/output.hpp"
#include "platform/terminal/session.hpp"
#include "platform/terminal/wait.hpp"

namespace terminal::input {

namespace {

constexpr int kReadSize = 64;
// Reads at one look, a terminal's whole input buffer: a sender that never pauses cannot
// keep a pause from ending.
constexpr int kMostReads = 4096 / kReadSize;

}  // namespace

// The bell, as one BEL byte, after any update the terminal has not taken yet, so that it
// never lands inside one; a bell moves no cursor and changes no cell.
void Reader::Ring() {
  line.Ring();
}

int& Reader::Slot(int i) {
  return queue[(first + i) % kQueueSize];
}

// ESC goes ahead of every other key waiting, behind only the ESCs before it, so that it
// acts at the next look whatever was typed before it. When the queue is full, the last key
// typed makes room for it (with the bell); an ESC that finds only ESCs waiting adds nothing.
void Reader::QueueEsc() {
  int escs = 0;
  while (escs < count && Slot(escs) == console::kEsc) ++escs;
  if (escs == kQueueSize) return;
  if (count == kQueueSize) {
    dropped = true;
    --count;
  }
  for (int i = count; i > escs; --i) Slot(i) = Slot(i - 1);
  Slot(escs) = console::kEsc;
  ++count;
}

void Reader::Queue(int key) {
  if (key == console::kEsc) return QueueEsc();
  if (count == kQueueSize) {
    dropped = true;
    return;
  }
  Slot(count) = key;
  ++count;
}

// Queues every key the decoder can tell at `now`. One bell for all the keys dropped at
// once: a burst of them is one burst of typing.
void Reader::Decode(std::uint64_t now) {
  for (int key; (key = decoder.Take(now)) != keys::kNone;) Queue(key);
  if (!dropped) return;
  dropped = false;
  Ring();
}

namespace {

bool Readable() {
  pollfd terminal{STDIN_FILENO, POLLIN, 0};
  return poll(&terminal, 1, 0) > 0 && (terminal.revents & POLLIN);
}

}  // namespace

// Reads what has come, decodes it and looks once more, until the terminal has no more. The
// decoder holds only the unfinished key (at most a sequence's 34 bytes) between reads, so
// it always has room for the next read.
//
// Each read's bytes carry the time of the read. The waits watch the terminal and wake for
// a byte, so that is the moment it came. Bytes that came while nothing watched (the program
// drawing, or a pause too short to look) carry the time of the next look instead: later
// than they came, all by the same amount. A late look can thus only bring bytes closer
// together, never apart: a key's bytes are never split, and the worst it does is take an
// ESC and a key typed within the escape delay after that look for one key.
bool Reader::ReadArrived() {
  for (int reads = 0; reads < kMostReads && decoder.Room() >= kReadSize; ++reads) {
    if (!Readable()) return true;
    unsigned char bytes[kReadSize];
    ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n <= 0) return reads > 0;
    std::uint64_t at = wait::Now();
    for (ssize_t i = 0; i < n; ++i) decoder.Put(bytes[i], at);
    Decode(at);
    if (n < kReadSize) return true;
  }
  return true;
}

// Waits until `deadline` or a byte comes, and reads it. `watch` is false after the terminal
// said it had something and gave nothing: the rest of the wait then leaves it alone, so
// that it cannot spin.
wait::Woke Reader::WaitAndRead(std::uint64_t deadline, bool& watch) {
  wait::Woke woke = session::Wait(deadline, watch);
  if (woke == wait::Woke::kInput) watch = ReadArrived();
  return woke;
}

void Reader::Pause(std::uint64_t deadline) {
  bool watch = true;
  while (WaitAndRead(deadline, watch) == wait::Woke::kInput && wait::Now() < deadline) {
  }
}

bool Reader::Waiting() {
  ReadArrived();
  Decode(wait::Now());
  bool watch = true;
  while (count == 0 && decoder.DecidedAt() != keys::kNever) {
    WaitAndRead(decoder.DecidedAt(), watch);
    Decode(wait::Now());
  }
  return count > 0;
}

int Reader::Take() {
  if (!Waiting()) return keys::kNone;
  int key = queue[first];
  first = (first + 1) % kQueueSize;
  --count;
  return key;
}

}  // namespace terminal::input
