// The far end of the line: a terminal that takes the bytes the program sent and keeps the
// 80 x 50 screen they draw, cell by cell, with each cell's colours, attributes, character
// set and the bytes it cost, so that what a technician saw at any moment can be read back
// and the cheapest way to have drawn it can be worked out. The one terminal model: the
// painter's tests, the line tests, the virtual PC's line reader and the benchmark read the
// screen through it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace support {

constexpr int kScreenRows = 50;
constexpr int kScreenColumns = 80;

// A colour is -1 for the terminal's own, 0 to 255 otherwise.
struct Attrs {
  std::int16_t fg = -1;
  std::int16_t bg = -1;
  std::uint8_t flags = 0;  // kBold | kUnderline | kReverse | kBlink | kDim
  bool operator==(const Attrs&) const = default;
};
constexpr std::uint8_t kBold = 1, kUnderline = 2, kReverse = 4, kBlink = 8, kDim = 16;

struct Cell {
  char32_t glyph = U' ';
  Attrs attrs;
  std::uint8_t bytes = 1;  // what its character cost on the line, as it was sent
  bool graphics = false;   // drawn in the line-drawing set (the terminal's alternate set)
  bool operator==(const Cell& other) const { return glyph == other.glyph && attrs == other.attrs; }
};

// One screen: its cells and the state a writer finds it in (cursor, pen, shift).
struct Screen {
  std::array<Cell, kScreenRows * kScreenColumns> cells{};
  int row = 0;  // the cursor, from 0
  int column = 0;
  bool wrapPending = false;  // written in the last column: the next character wraps first
  Attrs attrs;               // the pen
  bool shifted = false;      // SO in force: G1 is the set in use
  bool g0Graphics = false;   // the set designated G0 and G1 is the line-drawing one
  bool g1Graphics = false;
  int scrolled = 0;  // rows scrolled up off the top since the screen was last cleared whole

  Cell& At(int r, int c) { return cells[static_cast<std::size_t>(r * kScreenColumns + c)]; }
  const Cell& At(int r, int c) const {
    return cells[static_cast<std::size_t>(r * kScreenColumns + c)];
  }
  bool InGraphics() const { return shifted ? g1Graphics : g0Graphics; }
  // A row's text as UTF-8, trailing blanks cut; `from` and `count` choose columns.
  std::string Text(int r, int from = 0, int count = kScreenColumns) const;
  // The same for a row as it was drawn, wherever scrolling has moved it since (a program
  // may leave its last screen with a new line below it); empty once it has left.
  std::string DrawnText(int r, int from, int count) const {
    return r - scrolled < 0 ? std::string() : Text(r - scrolled, from, count);
  }
};

class Terminal {
 public:
  // A terminal of `height` x `width` (at most the screen above), at its top-left; one that
  // `wrapsAtOnce` moves to the next row as soon as the last column is written, scrolling
  // on the last cell (TERM=ansi), where most wait for the next character.
  explicit Terminal(int height = kScreenRows, int width = kScreenColumns, bool wrapsAtOnce = false);
  void Feed(std::string_view bytes);
  // What the terminal shows now.
  const Screen& Shown() const { return alternate_ ? alt_ : main_; }
  // The screen the last character was drawn on: the normal one or the alternate one, the
  // latter as it was when it was left, once the program has gone back to the normal one.
  const Screen& Drawn() const {
    return !drawnAlternate_ ? main_ : alternate_ ? alt_ : leftAlternate_;
  }
  bool Holds(std::string_view text) const;  // somewhere on the screen shown, in one row
  // Control sequences this model does not know; a nonzero count means a screen it may
  // have got wrong.
  int unknown() const { return unknown_; }
  // Moves that asked for a place off the screen (the cursor stopped at its edge); a nonzero
  // count means a writer that lost track of the cursor.
  int outside() const { return outside_; }

 private:
  enum class State { kText, kEscape, kEscapeIntermediate, kCsi, kString, kStringEscape };
  void Byte(unsigned char b);
  void Text(unsigned char b);
  void Control(unsigned char b);
  void Escape(unsigned char b);
  void Csi(char ending);
  void Put(char32_t glyph, int bytes, bool graphics);
  void Sgr();
  void Mode(bool set);
  void EraseInDisplay(int how);
  void EraseInLine(int how);
  void Scroll(int top, int bottom, int count);  // count > 0 up, < 0 down
  void LineFeed();
  int Param(std::size_t i, int fallback) const;
  Screen& S() { return alternate_ ? alt_ : main_; }

  Screen main_;
  Screen alt_;
  bool alternate_ = false;
  bool drawnAlternate_ = false;
  Screen leftAlternate_;
  int rows_;
  int columns_;
  bool wrapsAtOnce_;
  int savedRow_ = 0, savedColumn_ = 0;
  Attrs savedAttrs_;
  int top_ = 0, bottom_;  // the scrolling region
  State state_ = State::kText;
  std::string params_;
  char intermediate_ = 0;
  char32_t utf8_ = 0;
  int utf8Left_ = 0, utf8Bytes_ = 0;
  char32_t last_ = U' ';
  int unknown_ = 0;
  int outside_ = 0;
};

}  // namespace support
