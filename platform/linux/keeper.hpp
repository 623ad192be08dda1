// The keeper of the card's ports: the second process, split off at start before anything
// is read, that alone ever holds a port. It keeps its privilege, and no port, while the
// program reads its command line, its terminal and the dialogue; it reads nothing but the
// channel's four-byte messages. The first must name a base address from 100 to 3F0 and the
// card's four ports: it takes exactly those from the kernel, gives up every privilege, and
// from then on reads or writes one of the four for each message, and nothing else. Any
// other message ends it. Built on the privilege seam, so the tests can play it.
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
// still one process, so the keeper has it without reading anything.
void Begin(privilege::Identity unprivileged);

// The keeper's side, once split off: answers the messages until the program ends or one
// is refused; never returns.
[[noreturn]] void Keep(int channel);

// One message of `length` bytes answered (Keep's step, and the tests' way in). False in
// `goesOn` when the keeper ends after this reply.
struct Answer {
  Message reply;
  bool goesOn;
};
Answer Take(const std::uint8_t* message, int length);

}  // namespace keeper
