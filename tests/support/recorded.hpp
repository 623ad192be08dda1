// A recording (--record FILE) read back as the screen rows it stands for, with the time of
// each reading on the program's own clock, and where on the screen each row stands (the
// scan's layout, diag/scan_layout.hpp).
//
// It reads the file on its own, not through the program's recording reader: it is a
// measuring instrument set beside the program, and what it measures (when the screen showed
// a reading) must not depend on the code it measures. It reads a file the program is still
// writing, takes the columns it needs by their names in either header, and refuses nothing:
// a row it cannot use is passed over. It splits each line at its commas, which is enough for
// the recordings it reads: only a card's label may hold a comma or a quote (the range names
// are the card's, and none has either), and the runs it measures name no card.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "card/limits.hpp"
#include "diag/compact_layout.hpp"
#include "diag/scan_layout.hpp"

namespace support {

struct RecordedRow {
  double ms = 0;  // the reading's time, from the start of the scan
  int cycle = 0;
  bool manual = false;  // the right-hand table
  int channel = 0;
  std::string text;  // the table row as the screen shows it: "05 12 34 1234 0123"
};

// The screen row (from 0) and the first column (from 0) of a table row, and its width.
constexpr int ScreenRowOf(int channel) {
  return channel + kestrawl::kFirstDataRow - 1;
}
constexpr int ScreenColumnOf(bool manual) {
  return (manual ? kestrawl::kRightColumn : kestrawl::kLeftColumn) - 1;
}
constexpr int kTableRowWidth = kestrawl::kRowLength;

// The same on the compact screen (diag/compact_layout.hpp), where a channel's entry is
// "CH WORD READ".
constexpr int CompactScreenRowOf(int channel) {
  return kestrawl::kCompactFirstDataRow - 1 + channel % kestrawl::kCompactGroupChannels;
}
constexpr int CompactScreenColumnOf(bool manual, int channel) {
  return (manual ? kestrawl::kCompactRightColumn : kestrawl::kCompactLeftColumn) - 1 +
         channel / kestrawl::kCompactGroupChannels * kestrawl::kCompactGroupStep;
}
constexpr int kCompactEntryWidth = kestrawl::kCompactEntryLength;
// A table row's text as the compact screen shows it: without the two bytes.
inline std::string CompactText(const std::string& row) {
  return row.size() < 9 ? row : row.substr(0, 3) + row.substr(9);
}
constexpr int kTableRows = 2 * kestrawl::kChannels;  // every channel in each of the two tables

// A row's text as the screen showed it, each from the time it was drawn.
using RowHistory = std::vector<std::pair<double, std::string>>;

// The first moment from `readMs` on that the row showed its reading of `cycle`, or a later
// cycle's once that had been read: a reading the screen already shows counts from the moment
// it is read. `byCycle` holds the row's readings by cycle (null where none), their times
// `offset` before the screen's clock. -1 when the screen never showed one.
double ShownAt(const RowHistory& history, const std::vector<const RecordedRow*>& byCycle,
               std::size_t cycle, double readMs, double offset);

// Every row of the file; empty when it cannot be read.
std::vector<RecordedRow> ReadRecording(const std::string& path);

// The rows written so far (the lines after the header), for a file still being written.
std::size_t CountRecordedRows(const std::string& path);

}  // namespace support
