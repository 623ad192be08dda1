// The least a writer could send to bring the terminal from one screen to the next: the
// yardstick that the bytes the program sends are set beside.
#pragma once

#include <cstddef>

#include "tests/support/term_screen.hpp"

namespace support {

// The cursor moves the terminal has beyond the ones every ANSI terminal has (absolute and
// relative moves, carriage return, line feed, backspace).
struct Moves {
  bool columnAbsolute = false;  // ESC [ n G
  bool rowAbsolute = false;     // ESC [ n d
  bool shiftOut = false;        // SO and SI reach the line-drawing set (else ESC ( 0 and ESC ( B)
  bool tabs = false;            // HT to the standard stops, every eight columns
};

// The bytes of the cheapest stream that makes `from` look like `to`, the changed cells
// visited in the order the program draws them (the menu column, then the left table, then
// the right one, each from the top), starting with the cursor, pen and character set that
// `from` was left with. Each gap from the cursor to the next changed cell is the cheapest of
// an absolute move, the relative moves, tabs to the standard stops, and rewriting the
// unchanged cells between (when they are in the pen and the set in use); a colour or
// attribute change costs its shortest SGR sequence, a change of set its shift.
std::size_t FloorBytes(const Screen& from, const Screen& to, const Moves& moves);

}  // namespace support
