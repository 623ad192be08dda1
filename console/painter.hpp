// The painter: what the host terminal shows of the console, and the bytes that bring it to
// the cells wanted, as few as the terminal's own strings allow. Its picture of a terminal
// (every cell, the cursor, the colours and character set in force) is a State its caller
// holds, and each update a function of that state and the cells wanted. For each stretch
// between changed cells it chooses the cheapest of the terminal's moves, tabs or a rewrite
// of the cells in between; a stretch of blanks it erases where that is shorter, and a new
// screen is cleared in the colours most of its blanks have where the terminal clears in
// colour. Pure logic: the host fills in the terminal's strings
// (platform/terminal/description.cpp) and sends the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/console.hpp"

namespace painter {

// One of the terminal's strings, ready to send; length 0 where the terminal lacks it.
struct String {
  static constexpr int kMost = 47;
  char bytes[kMost];
  std::uint8_t length;
};

// How a cell looks on the terminal besides its character: colours as the terminal numbers
// them (-1 its own) and the attributes that stand in for colours it lacks.
struct Style {
  std::int16_t fg;
  std::int16_t bg;
  bool bold;
  bool reverse;
  friend bool operator==(const Style&, const Style&) = default;
};

// A code page 437 character as this terminal and locale draw it.
struct Glyph {
  char bytes[7];
  std::uint8_t length;
  bool alternate;  // from the terminal's alternate character set
};

// The console's colours as indexes of styleOf; kCleared is how a cleared cell looks.
constexpr int kColourIndexes = console::kNormal + 2;
constexpr int kCleared = console::kNormal + 1;
constexpr int kMostStyles = kColourIndexes * kColourIndexes;

struct Terminal {
  int columns;  // the terminal's size; the console fills its top-left corner
  int rows;
  bool autoMargins;       // writing the last column wraps
  bool eatsNewline;       // ... only at the next character, so the last cell can be written
  bool movesInStyle;      // the cursor may move with colours or attributes on
  String clear;           // clears the screen and homes the cursor
  String carriageReturn;  // to column 1
  String newline;         // one row down, scrolling at the bottom
  String down, up, left, right, tab;  // one step
  String insertCharacter;             // a blank inserted at the cursor, the row's rest moved right
  bool erasesInColour;  // erased cells take the pen's colours, else the terminal's own
  String eraseLine;     // from the cursor to the row's end, the cursor staying
  String eraseBy[console::kColumns + 1];  // n cells from the cursor, the cursor staying
  String downBy[console::kRows + 1], upBy[console::kRows + 1];  // n steps, at index n
  String leftBy[console::kColumns + 1], rightBy[console::kColumns + 1];
  String toColumn[console::kColumns + 1];  // at index column, 1-based
  String toRow[console::kRows + 1];
  String to[console::kRows + 1][console::kColumns + 1];  // [row][column]
  bool tabStop[console::kColumns + 1];                   // where a tab stops, 1-based
  String plain;                                          // every attribute off
  String orig;                                           // the terminal's own colours back
  String bold, reverse;                                  // on
  String alternateOn, alternateOff;
  String foreground[17], background[17];  // colour + 1; [0] the terminal's own, if it can
  Style styles[kMostStyles];  // each style once: cells look alike when their indexes match
  int styleCount;
  std::uint16_t styleOf[kColourIndexes][kColourIndexes];  // [fg][bg] -> styles index
  Glyph glyph[256];
};

// Where the bytes go: a buffer the caller sends.
struct Out {
  char* data;
  std::size_t length;
  std::size_t capacity;
};

// How a cell looks on the terminal: its character and its index in the terminal's styles,
// as one number.
using Look = std::uint32_t;
enum class Charset : std::uint8_t { kNormal, kAlternate, kUnknown };  // kUnknown: after a reset
constexpr Style kPlain{-1, -1, false, false};
constexpr std::uint64_t kAllRows = ~std::uint64_t{0} >> (64 - console::kRows);

// The painter's picture of one terminal: what it shows in every cell, where its cursor is,
// the pen and the character set in force, and which console rows are still to be brought
// to it. A new one knows nothing of what the terminal shows: its first Paint clears the
// screen and draws every cell.
struct State {
  explicit State(const Terminal& terminal);  // which must outlive the state

  const Terminal* terminal;
  Look shown[console::kRows][console::kColumns]{};
  bool known = false;        // false: the terminal's picture is not ours
  bool noticeShown = false;  // a notice stands where the console would
  bool placed = false;       // the cursor's position is known (not waiting to wrap)
  int cursorRow = 1;
  int cursorColumn = 1;
  Style pen = kPlain;
  Charset charset = Charset::kNormal;
  std::uint64_t due = kAllRows;
  int rows = console::kRows;  // the console's top rows the terminal shows, as many as fit
};

// The terminal's picture is not the painter's (a new size, or something else was drawn):
// the next Paint clears the screen and draws every cell.
void Forget(State& state);
// Notes console rows changed since the last note (bit 0 is row 1).
void Note(State& state, std::uint64_t rows);
// Whether cells noted are still to be painted.
bool Due(const State& state);
// Brings the terminal from what `state` says it shows to the `wanted` cells, row by row, as
// far as `out` has room; the rest stays due. True when nothing is left.
bool Paint(State& state, const console::Grid& wanted, Out& out);
// Moves the cursor to (`column`, `row`), 1-based.
void PlaceCursor(State& state, int row, int column, Out& out);
// Writes `text` at the top-left of a cleared screen, in the terminal's own colours: a
// notice in place of the console. The picture is forgotten.
void Notice(State& state, Out& out, const char* text, std::size_t length);
// Leaves the terminal as the program found it in colours and character set, with the
// cursor at the start of the line below the last row with anything on it (or below a
// notice): what is written after the program starts there, and never over the screen. The
// terminal scrolls only when that row is its last.
void Finish(State& state, Out& out);

}  // namespace painter
