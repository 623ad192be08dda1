// The keeper of the card's ports: the second process, split off at start before anything
// is read, that alone ever holds a port. At once it becomes the user (under sudo) and keeps
// CAP_SYS_RAWIO alone, dies with the program (a parent-death signal, then a check that its
// parent is still the program) and confines itself to the calls it needs; no port, while the
// program reads its command line, its terminal and the dialogue; it reads nothing but the
// channel's four-byte messages, and only the program's. The first must name a base address
// from 100 to 3F0 and the card's four ports: it takes exactly those from the kernel, gives up
// every privilege, confines itself to receiving, sending and ending, and from then on makes
// one access a card takes for each message: a read of +0 or +1, a write of +1, +2 or +3 (by
// their offsets from the base, told once). Any other message ends it. Built on the privilege
// seam, so the tests can play it.
#pragma once

#include <cstdint>

#include "platform/linux/privilege.hpp"

namespace keeper {

constexpr int kMessageSize = 4;

// What the program asks, and what the keeper answers: the message's first byte says which.
struct Message {
  std::uint8_t bytes[kMessageSize];
};

Message TakePorts(std::uint16_t base, int count);
Message Read(int offset);
Message Write(int offset, std::uint8_t value);

// The answer to each: the errno of what failed, or 0; the privilege step that failed
// (drop::StepName), or -1; the byte read.
struct Reply {
  int error;
  int step;
  std::uint8_t value;
};
Reply Decode(const Message& reply);

// Before the split: `unprivileged` is whom root gives way to, settled while the program is
// still one process, so the keeper has it without reading anything; the program's own id
// is noted for the keeper's checks.
void Begin(privilege::Identity unprivileged);

// The keeper's first step once split off: the user's identity, CAP_SYS_RAWIO alone, the
// program's end its own, the calls it may make before its take. A step that fails is the
// answer to the take.
void Settle();

// The keeper's side, once split off: settles, then answers the messages until the program
// ends or one is refused; never returns.
[[noreturn]] void Keep(int channel);

// Whether the card takes this access at all: reads of +0 and +1, writes of +1, +2 and +3.
bool Allowed(bool write, int offset);

// One message of `length` bytes answered (Keep's step, and the tests' way in). False in
// `goesOn` when the keeper ends after this reply.
struct Answer {
  Message reply;
  bool goesOn;
};
Answer Take(const std::uint8_t* message, int length);

}  // namespace keeper
