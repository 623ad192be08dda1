// The keyboard as the console sees it: one key is one key code, the console's
// (console/key_codes.hpp). Defined by the host terminal
// (platform/terminal/keyboard.cpp, over the key decoder in keys/), and by the
// tests' scripted keyboard (tests/fakes.cpp).
#pragma once

#include "console/key_codes.hpp"

namespace keyboard {

using console::kEsc;
using console::kSpecialKey;

// True when a key code is waiting; never waits. Both throw ending::Ended
// (platform/ending.hpp) when the run has ended (a signal, a lost terminal).
bool kbhit();
// Reads one key code without echo, waiting for it when none is there.
int getch();

}  // namespace keyboard
