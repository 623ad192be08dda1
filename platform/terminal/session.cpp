#include "platform/terminal/session.hpp"

#include <csignal>

#include "messages/messages.hpp"
#include "platform/display.hpp"
#include "platform/ending.hpp"
#include "platform/terminal/host.hpp"

namespace terminal::session {

namespace {

// A terminal that stops taking output while the last screen is drawn cannot hold the
// ending up: from here on the wait cuts it short.
[[noreturn]] void EndBySignal(int signal) {
  wait::GivingBack(Held().looks, signal);
  throw ending::Ended{signal};
}

// The terminal hung up, whether or not a SIGHUP came with it. It ends the run as a hang-up
// does; a program told to ignore hang-ups still cannot go on without a terminal.
[[noreturn]] void EndForLostTerminal() {
  if (wait::Catches(SIGHUP)) EndBySignal(SIGHUP);
  messages::Error("the terminal went away");
  throw ending::Ended{0};
}

// What every wait does with what woke it but its own reason: a resize refits the screen and
// the wait goes on; an ending or a lost terminal ends the run. True when the wait goes on.
bool Answered(wait::Woke woke) {
  switch (woke) {
    case wait::Woke::kResized:
      display::Refit();
      return true;
    case wait::Woke::kEnding:
      EndBySignal(wait::EndingSignal());
    case wait::Woke::kHungUp:
      EndForLostTerminal();
    default:
      return false;
  }
}

}  // namespace

wait::Woke Wait(std::uint64_t deadline, bool input) {
  for (;;) {
    wait::Woke woke = wait::Until(Held().looks, deadline, input);
    if (!Answered(woke)) return woke;
  }
}

void AwaitOutput(int fd) {
  while (Answered(wait::UntilWritable(Held().looks, fd))) {
  }
}

}  // namespace terminal::session
