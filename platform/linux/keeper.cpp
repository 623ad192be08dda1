#include "platform/linux/keeper.hpp"

#include <linux/capability.h>

#include <cerrno>

#include "card/limits.hpp"
#include "platform/linux/drop.hpp"

namespace keeper {

namespace {

enum Kind : std::uint8_t { kTake = 'T', kRead = 'R', kWrite = 'W' };

struct State {
  privilege::Identity unprivileged{};
  int program = -1;
  drop::Failure settled{-1, 0};
  bool holding = false;
  unsigned base = 0;
} state;

// The steps the keeper takes after each of its drops: a parent-death signal (which a change
// of identity clears), the check that the program is still its parent, the filter.
drop::Failure Tied(privilege::Calls calls) {
  if (int error = privilege::DieWithParent(state.program)) return {drop::kParent, error};
  if (int error = privilege::Confine(calls)) return {drop::kCalls, error};
  return {-1, 0};
}

Message Replied(int error, int step, std::uint8_t value) {
  return {{static_cast<std::uint8_t>(error), static_cast<std::uint8_t>(step + 1), value, 0}};
}

Answer Refused() {
  return {Replied(EINVAL, -1, 0), false};
}

// Exactly the card's four ports at a base the card may have, once.
Answer TakeOnce(const std::uint8_t* message) {
  unsigned base = message[1] | (message[2] << 8);
  if (state.holding || message[3] != kestrawl::kRegisterCount || base < kestrawl::kLowestBase ||
      base > kestrawl::kHighestBase)
    return Refused();
  if (state.settled.step >= 0) return {Replied(state.settled.error, state.settled.step, 0), false};
  if (int error = privilege::SetPortAccess(base, kestrawl::kRegisterCount, true))
    return {Replied(error, -1, 0), false};
  drop::Failure failed = drop::All(state.unprivileged);
  if (failed.step < 0) failed = Tied(privilege::Calls::kKeeper);
  if (failed.step == drop::kParent && failed.error == ESRCH) privilege::Exit(0);
  if (failed.step >= 0) return {Replied(failed.error, failed.step, 0), false};
  state.holding = true;
  state.base = base;
  return {Replied(0, -1, 0), true};
}

}  // namespace

Message TakePorts(std::uint16_t base, int count) {
  return {{kTake, static_cast<std::uint8_t>(base & 0xFF), static_cast<std::uint8_t>(base >> 8),
           static_cast<std::uint8_t>(count)}};
}

Message Read(int offset) {
  return {{kRead, static_cast<std::uint8_t>(offset), 0, 0}};
}

Message Write(int offset, std::uint8_t value) {
  return {{kWrite, static_cast<std::uint8_t>(offset), value, 0}};
}

Reply Decode(const Message& reply) {
  return {reply.bytes[0], reply.bytes[1] - 1, reply.bytes[2]};
}

void Begin(privilege::Identity unprivileged) {
  state = State{};
  state.unprivileged = unprivileged;
  state.program = privilege::ProcessId();
}

// A keeper that could not give up what it must still dies with the program; it takes no
// ports then. One whose program has ended already ends at once.
void Settle() {
  state.settled = drop::AllBut(CAP_SYS_RAWIO, state.unprivileged);
  drop::Failure tied = Tied(privilege::Calls::kKeeperBeforeTake);
  if (tied.step == drop::kParent && tied.error == ESRCH) privilege::Exit(0);
  if (state.settled.step < 0) state.settled = tied;
}

bool Allowed(bool write, int offset) {
  return write ? offset >= 1 && offset <= 3 : offset == 0 || offset == 1;
}

Answer Take(const std::uint8_t* message, int length) {
  if (length != kMessageSize) return Refused();
  if (message[0] == kTake) return TakeOnce(message);
  bool access = message[0] == kRead || message[0] == kWrite;
  if (!state.holding || !access || !Allowed(message[0] == kWrite, message[1])) return Refused();
  unsigned port = state.base + message[1];
  if (message[0] == kRead) return {Replied(0, -1, privilege::ReadPort(port)), true};
  privilege::WritePort(port, message[2]);
  return {Replied(0, -1, 0), true};
}

// The program gone, the parent-death signal ends the keeper, and a channel that reads as
// ended does too. A message from any process but the program (one the channel was passed
// to, or inherited by) ends it unanswered.
void Keep(int channel) {
  privilege::LeaveAllButChannel(channel);
  Settle();
  for (;;) {
    std::uint8_t message[kMessageSize];
    int sender = -1;
    int length = privilege::Receive(channel, message, kMessageSize, &sender);
    if (length <= 0 || sender != state.program) privilege::Exit(0);
    Answer answer = Take(message, length);
    if (privilege::Send(channel, answer.reply.bytes, kMessageSize) != 0 || !answer.goesOn)
      privilege::Exit(0);
  }
}

}  // namespace keeper
