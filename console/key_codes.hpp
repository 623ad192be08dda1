// The console's key codes: one key is one code. Plain keys give their byte (27 for ESC, the
// letters as typed); keys that reach the host as several bytes (arrows, function keys) give
// one code above 255, so they can never pass for ESC or a letter. The key decoder
// (keys/) makes a terminal's bytes into these codes, the keyboard's seam
// (platform/keyboard.hpp) hands them on, the console's line editor reads them.
#pragma once

namespace console {

constexpr int kEsc = 27;
constexpr int kSpecialKey = 0x100;  // every code from here on is a key with no byte of its own

}  // namespace console
