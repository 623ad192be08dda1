// The keyboard as the console sees it: one key is one key code. Plain keys give their byte
// (27 for ESC, the letters as typed); keys that reach the host as several bytes (arrows,
// function keys) give one code above 255, so they can never pass for ESC or a letter.
// Defined by the host terminal (platform/terminal/keyboard.cpp, over the key decoder in
// platform/keys/keys.hpp), and by the tests' scripted keyboard (tests/fakes.cpp).
#pragma once

namespace keyboard {

constexpr int kEsc = 27;
constexpr int kSpecialKey = 0x100;  // every code from here on is a key with no byte of its own

// True when a key code is waiting; never waits. Both throw ending::Ended
// (platform/ending.hpp) when the run has ended (a signal, a lost terminal).
bool kbhit();
// Reads one key code without echo, waiting for it when none is there.
int getch();

}  // namespace keyboard
