// What a plain full repaint of the scan screen costs on the line: the yardstick for the
// bytes the program sends each cycle.
#pragma once

#include <cstddef>

namespace bench {

// Every field of the scan screen written whole, each reached with one absolute cursor move
// (ESC [ row ; column H): the ten menu lines at column 70, the "Now:" line padded to the
// longest range name, the two titles and two headers, and 96 table rows of 18 characters.
// Text in UTF-8, so a plus-minus sign is two bytes.
std::size_t FullRepaintBytes();

}  // namespace bench
