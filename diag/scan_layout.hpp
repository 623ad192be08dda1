// Where the scan draws its two tables on the screen: the column each starts at, the row of
// channel 0, the width of a channel's row. The scan draws by it; the benchmark and the
// tests' terminal model find the rows they read back by it.
#pragma once

namespace kestrawl {

constexpr int kLeftColumn = 1;    // the table read the other way, "(+0<<8) | +1"; 1-based
constexpr int kRightColumn = 40;  // the table read as the manual says, "+0 | (+1<<8)"
constexpr int kFirstDataRow = 3;  // channel 0's row, 1-based; channel n's is n rows below
constexpr int kRowLength = 18;    // "05 12 34 1234 0123": channel, the two bytes, two words

}  // namespace kestrawl
