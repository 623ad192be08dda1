// Where the scan draws on the screen: the column each of its two tables and its menu start
// at, the row of channel 0, the width of a channel's row, and the gap between the tables
// where the verdict so far stands in brief. The scan draws by it; the benchmark and the
// tests' terminal model find the rows they read back by it.
#pragma once

namespace kestrawl {

constexpr int kLeftColumn = 1;    // the table read the other way, "(+0<<8) | +1"; 1-based
constexpr int kRightColumn = 40;  // the table read as the manual says, "+0 | (+1<<8)"
constexpr int kFirstDataRow = 3;  // channel 0's row, 1-based; channel n's is n rows below
constexpr int kRowLength = 18;    // "05 12 34 1234 0123": channel, the two bytes, two words
constexpr int kMenuColumn = 70;   // the range keys' menu and "Now:", right of both tables
constexpr int kMenuFirstRow = 2;  // the first key's line; ESC's is the last
constexpr int kNowRow = 13;       // "Now:" and the range in force

// The gap between the two tables, columns 20 to 38 from row 3: a line a finding.
constexpr int kGapColumn = kLeftColumn + kRowLength + 1;
constexpr int kGapFirstRow = kFirstDataRow;
constexpr int kGapWidth = kRightColumn - 1 - kGapColumn;
constexpr int kGapLines = 6;
static_assert(kGapColumn == 20 && kGapWidth == 19);

}  // namespace kestrawl
