// The text console: a model of the PC's 80 x 50 colour text screen. It owns the grid of
// cells (a code page 437 character and its colours), the cursor, the text window and the
// current colours, and offers the operations a DOS program used on that screen. The
// terminal backend shows the grid on the host; the tests read it directly.
//
// The screen's state is a Console, which the program's main makes (the tests' fakes make
// theirs) and hands to Use before any other call here. The card layer and the dialogue call
// the operations without a handle, as a DOS program called the PC's, so the console keeps
// the one pointer to the Console it was handed.
#pragma once

#include <cstdint>

namespace console {

constexpr int kColumns = 80;
constexpr int kRows = 50;
constexpr int C4350 = 64;  // the 43/50-row colour text mode of the PC

// The 16 colours of the PC's text palette.
enum Colour : std::uint8_t {
  BLACK,
  BLUE,
  GREEN,
  CYAN,
  RED,
  MAGENTA,
  BROWN,
  LIGHTGRAY,
  DARKGRAY,
  LIGHTBLUE,
  LIGHTGREEN,
  LIGHTCYAN,
  LIGHTRED,
  LIGHTMAGENTA,
  YELLOW,
  WHITE,
};
// The console's normal colours: whatever the host terminal shows by default.
constexpr std::uint8_t kNormal = 16;

struct Cell {
  std::uint8_t ch;  // code page 437
  std::uint8_t fg;  // Colour or kNormal
  std::uint8_t bg;  // Colour or kNormal
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Rect {
  int left, top, right, bottom;  // 1-based screen positions, inclusive
};

// A screen's cells, cursor, window and colours.
struct Console {
  // The screen as a fresh program finds it: blank in the normal colours, the window the
  // whole screen, the cursor home, every row still to be shown.
  Console();

  Cell cells[kRows][kColumns];
  Rect window;
  int column;  // screen column of the cursor; kColumns + 1 past the last cell of the screen
  int row;
  std::uint8_t fg;
  std::uint8_t bg;
  std::uint64_t changed;  // rows changed since TakeChangedRows last looked, bit 0 is row 1
};

// From now on every call here works on `console`, which outlives them.
void Use(Console& console);

// Puts the console handed to Use back as a fresh program finds it (as Console() makes one).
void Reset();

// Switches to the 80 x 50 colour mode: the window becomes the whole screen and the colours
// the normal ones. The screen is not cleared.
void textmode(int mode);
// Makes the rectangle the text window and puts the cursor at its top-left corner. A
// rectangle that does not fit the screen is ignored.
void window(int left, int top, int right, int bottom);
void textcolor(int colour);
void textbackground(int colour);
// Fills the window with blanks in the current colours; the cursor goes to its top-left.
void clrscr();
// Puts the cursor at (column, row) of the window; a position outside it is ignored.
void gotoxy(int x, int y);
int wherex();  // cursor column, relative to the window
int wherey();  // cursor row, relative to the window

// Windowed output in the current colours: a line feed moves one line down in the same
// column, a carriage return to the window's first column; text wraps at the window's right
// edge and scrolls the window at its bottom.
int cprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int cputs(const char* text);

// Line input at the cursor, echoed in the current colours: at most `limit` characters, the
// ones typed after that ignored and not echoed; Backspace takes the last one back with its
// echo; Enter ends the entry. Control codes and keys without a character are ignored.
// `line` receives the entry, terminated, and must hold limit + 1 bytes. Returns its length.
int cgets(char* line, int limit);

// Plain output, as a DOS program's standard output reached the screen: written at the
// cursor, not limited to the window, keeping each cell's colours. A line feed ends the line,
// a carriage return goes back to column 1. It never scrolls: text that would run past the
// last cell of the screen is dropped.
int print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same for `length` characters of text as they are.
int printn(const char* text, int length);

// Upper-cases a to z and leaves every other code unchanged.
int toupper(int c);

// What the renderer and the tests read. Positions are 1-based screen positions.
const Cell& CellAt(int column, int row);
// The whole screen, [row - 1][column - 1].
using Grid = Cell[kRows][kColumns];
const Grid& Cells();
int CursorColumn();
int CursorRow();
Rect Window();
std::uint8_t TextColour();
// Rows changed since the last call, as a bit mask (bit 0 is row 1); clears the record.
std::uint64_t TakeChangedRows();

}  // namespace console
