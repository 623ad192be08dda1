#include "bench/repaint.hpp"

#include <string>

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
  int row = 2;
  for (const char* line : menu) add({70, row++, line});
  add({70, 13, "Now:±0.625V"});
  for (int column : {1, 40}) {
    add({column, 1, "(+0<<8) | +1 mode"});
    add({column, 2, "CH +0 +1 raw  >>4"});
    for (int channel = 0; channel < 48; ++channel) add({column, channel + 3, "00 00 00 0000 0000"});
  }
  return bytes;
}

}  // namespace

std::size_t FullRepaintBytes() {
  static const std::size_t bytes = LayoutBytes();
  return bytes;
}

}  // namespace bench
