// Where the scan draws on a terminal of 80 x 24 up to one where the full screen fits: every
// channel in both byte orders as "CH WORD READ", the high-first order's 48 in three columns
// of 16 on the left half, the manual's on the right, each under its title and a header a
// column; the range menu below in two rows of five, then the Now: line, then a line for
// the verdict so far. The column 79 and 80 stay blank, so that no terminal's last cell is
// ever written.
#pragma once

#include "card/limits.hpp"

namespace kestrawl {

constexpr int kCompactColumns = 80;
constexpr int kCompactRows = 24;

constexpr int kCompactEntryLength = 12;  // "07 702B 0702": channel, word, reading
constexpr int kCompactGroups = 3;        // columns of channels an order
constexpr int kCompactGroupChannels = 16;
constexpr int kCompactGroupStep = kCompactEntryLength + 1;
constexpr int kCompactLeftColumn = 1;    // the high-first order's half, "(+0<<8) | +1"
constexpr int kCompactRightColumn = 41;  // the manual's, "+0 | (+1<<8)"
constexpr int kCompactFirstDataRow = 3;  // channel 0's, 16's and 32's row

// The menu's ten lines in the columns' places, five a row: a to e, then f to i and ESC.
constexpr int kCompactMenuRow = 20;
constexpr int kCompactMenuPerRow = 5;
constexpr int kCompactNowRow = 23;
constexpr int kCompactVerdictRow = 24;
constexpr int kCompactVerdictWidth = 78;

static_assert(kCompactGroups * kCompactGroupChannels == kChannels);
static_assert(kCompactLeftColumn + kCompactGroups * kCompactGroupStep <= kCompactRightColumn);
static_assert(kCompactRightColumn + (kCompactGroups - 1) * kCompactGroupStep + kCompactEntryLength -
                  1 ==
              78);
static_assert(kCompactFirstDataRow + kCompactGroupChannels < kCompactMenuRow);
static_assert(kCompactVerdictRow == kCompactRows);

}  // namespace kestrawl
