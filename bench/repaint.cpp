#include "bench/repaint.hpp"

#include <string>

#include "card/limits.hpp"
#include "diag/scan_layout.hpp"

namespace bench {

namespace {

struct Field {
  int column;
  int row;
  std::string text;
};

std::size_t CursorMoveBytes(int column, int row) {
  return std::string("\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H").size();
}

// The scan screen's layout; a table row's digits do not change its size.
std::size_t LayoutBytes() {
  const char* menu[] = {"a: ±5V",    "b: 0-10V",   "c: ±2.5V",   "d: 0-5V", "e: ±1.25V",
                        "f: 0-2.5V", "g: ±0.625V", "h: 0-1.25V", "i: ±10V", "ESC: exit"};
  std::size_t bytes = 0;
  auto add = [&bytes](const Field& field) {
    bytes += CursorMoveBytes(field.column, field.row) + field.text.size();
  };
  using namespace kestrawl;
  int row = kMenuFirstRow;
  for (const char* line : menu) add({kMenuColumn, row++, line});
  add({kMenuColumn, kNowRow, "Now:±0.625V"});
  for (int column : {kLeftColumn, kRightColumn}) {
    add({column, kFirstDataRow - 2, "(+0<<8) | +1 mode"});
    add({column, kFirstDataRow - 1, "CH +0 +1 raw  >>4"});
    for (int channel = 0; channel < kChannels; ++channel)
      add({column, kFirstDataRow + channel, "00 00 00 0000 0000"});
  }
  return bytes;
}

}  // namespace

std::size_t FullRepaintBytes() {
  static const std::size_t bytes = LayoutBytes();
  return bytes;
}

}  // namespace bench
