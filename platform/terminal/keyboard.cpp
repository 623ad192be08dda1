// The keyboard read from the host terminal: kbhit and getch over the keys the terminal
// input has queued as they arrived.
#include "platform/keyboard.hpp"

#include "keys/keys.hpp"
#include "platform/display.hpp"
#include "platform/terminal/host.hpp"
#include "platform/terminal/session.hpp"
#include "platform/terminal/wait.hpp"

namespace keyboard {

// A poll reads what the terminal has sent (signals come through their handlers instead).
bool kbhit() {
  bool waiting = terminal::Held().reader.Waiting();
  if (!waiting) terminal::session::Wait(0, false);
  return waiting;
}

// A terminal that says it has something and gives nothing is not watched again: the wait
// then lasts until a signal, rather than spinning.
int getch() {
  terminal::Host& host = terminal::Held();
  display::Present();
  bool watch = true;
  for (;;) {
    int key = host.reader.Take();
    if (key != keys::kNone) return key;
    // Changes held back for a slow line are looked at again a frame later.
    bool held = host.line.Deferred();
    std::uint64_t until =
        held ? terminal::wait::Now() + terminal::wait::kFrame : terminal::wait::kForever;
    if (terminal::session::Wait(until, watch) == terminal::wait::Woke::kInput)
      watch = host.reader.ReadArrived();
    if (held) display::Present();
  }
}

}  // namespace keyboard
