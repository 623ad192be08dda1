#include "platform/terminal/session.hpp"

#include <csignal>
#include <cstdlib>

#include "platform/display.hpp"
#include "platform/recording.hpp"
#include "platform/report.hpp"

namespace terminal::session {

namespace {

// A terminal that stops taking output while the last screen is drawn cannot hold the
// ending up: the wait cuts it short. The recording ends at its last whole cycle and says
// its verdict once the terminal is back.
[[noreturn]] void EndBySignal(int signal) {
  wait::GivingBack(signal);
  display::Close();
  recording::End();
  wait::EndBy(signal);
}

// The terminal hung up, whether or not a SIGHUP came with it. It ends the program as a
// hang-up does; a program told to ignore hang-ups still cannot go on without a terminal.
[[noreturn]] void EndWithoutTerminal() {
  if (wait::Catches(SIGHUP)) EndBySignal(SIGHUP);
  report::Error("the terminal went away");
  display::Close();
  recording::End();
  wait::Stop();
  std::exit(1);
}

}  // namespace

wait::Woke Wait(std::uint64_t deadline, bool input) {
  for (;;) {
    wait::Woke woke = wait::Until(deadline, input);
    switch (woke) {
      case wait::Woke::kResized:
        display::Refit();
        break;
      case wait::Woke::kEnding:
        EndBySignal(wait::EndingSignal());
      case wait::Woke::kHungUp:
        EndWithoutTerminal();
      default:
        return woke;
    }
  }
}

}  // namespace terminal::session
