/*
 * Carries out the screen operations on the one Console that Use stored, so Use must come before
 * them. Characters take one of two paths: WindowPut, behind cprintf, cputs and cgets, colours,
 * wraps and scrolls within the window, while PlainPut, behind print and printn, replaces
 * characters anywhere on the screen. Both share the cursor. Whatever writes cells also marks their
 * rows in a mask, which TakeChangedRows hands to the display and clears.
 */
#include "console/console.hpp"

#include <cstdarg>
#include <cstdio>

#include "platform/keyboard.hpp"

namespace console {

namespace {

// Big enough for the longest text the program writes in one call.
constexpr int kFormatBuffer = 1024;

// The one Console handed to Use.
Console* screen = nullptr;

constexpr Cell kBlankNormal{' ', kNormal, kNormal};

// Row 50 sets bit 49, so the one must be 64 bits wide before the shift. A cell changed without
// this call would not be reported as changed.
void MarkRow(int row) {
  screen->changed |= std::uint64_t{1} << (row - 1);
}

// Nothing is checked here: callers keep to columns 1 to 80 and rows 1 to 50.
Cell& At(int column, int row) {
  return screen->cells[row - 1][column - 1];
}

// Copies from the top down, so each row is read before it is overwritten. In a window of one row
// nothing is copied and the row is only blanked. The cursor stays where it is.
void ScrollWindowUp() {
  const Rect& w = screen->window;
  for (int row = w.top; row < w.bottom; ++row) {
    for (int column = w.left; column <= w.right; ++column) At(column, row) = At(column, row + 1);
    MarkRow(row);
  }
  for (int column = w.left; column <= w.right; ++column)
    At(column, w.bottom) = Cell{' ', screen->fg, screen->bg};
  MarkRow(w.bottom);
}

void WindowLineFeed() {
  if (screen->row < screen->window.bottom)
    ++screen->row;
  else
    ScrollWindowUp();
}

// Where plain output filled the last row to its end, the cursor waits past the last cell;
// windowed output there wraps first, as it does at the window's edge.
void ResolveWrap() {
  // Only column 81, left by PlainPut on the last row, gets past this test.
  if (screen->column <= kColumns) return;
  screen->column = screen->window.left;
  WindowLineFeed();
}

void WindowPut(unsigned char c) {
  switch (c) {
    case '\n':
      WindowLineFeed();
      return;
    case '\r':
      screen->column = screen->window.left;
      return;
    case '\a':
      return;
    case '\b':
      // Only moves the cursor, erasing nothing, and stops at the window's left edge rather than
      // going back to the row above.
      if (screen->column > screen->window.left) --screen->column;
      return;
    default:
      break;
  }
  ResolveWrap();
  At(screen->column, screen->row) = Cell{c, screen->fg, screen->bg};
  MarkRow(screen->row);
  // Wraps as soon as the last column is filled, so writing the window's bottom right cell scrolls
  // it at once.
  if (++screen->column > screen->window.right) {
    screen->column = screen->window.left;
    WindowLineFeed();
  }
}

void PlainPut(unsigned char c) {
  if (c == '\n' || c == '\r') {
    // On the last row a line feed only returns to column 1.
    if (c == '\n' && screen->row < kRows) ++screen->row;
    screen->column = 1;
    return;
  }
  if (screen->column > kColumns) return;  // past the last cell: no scrolling
  At(screen->column, screen->row).ch = c;
  MarkRow(screen->row);
  // As on the PC, a full row moves the cursor to the start of the next at once; only on
  // the last row does it wait past the last cell.
  if (++screen->column > kColumns && screen->row < kRows) {
    screen->column = 1;
    ++screen->row;
  }
}

// Returns how many characters the buffer really holds: vsnprintf reports the full length wanted,
// so a text of 2000 gives 1023 here, and a failure gives 0.
int Format(char (&buffer)[kFormatBuffer], const char* format, va_list args) {
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  if (n < 0) return 0;
  return n < kFormatBuffer ? n : kFormatBuffer - 1;
}

bool InsideScreen(int column, int row) {
  return column >= 1 && column <= kColumns && row >= 1 && row <= kRows;
}

}  // namespace

Console::Console() {
  for (auto& line : cells)
    for (auto& cell : line) cell = kBlankNormal;
  window = Rect{1, 1, kColumns, kRows};
  column = 1;
  row = 1;
  fg = kNormal;
  bg = kNormal;
  // Shifting 64 set bits right by 14 leaves the lowest 50, one for each row.
  changed = ~std::uint64_t{0} >> (64 - kRows);
}

void Use(Console& console) {
  screen = &console;
}

void Reset() {
  *screen = Console();
}

// The mode number is ignored, and the cursor stays where it was.
void textmode(int) {
  screen->window = Rect{1, 1, kColumns, kRows};
  screen->fg = kNormal;
  screen->bg = kNormal;
}

void window(int left, int top, int right, int bottom) {
  if (!InsideScreen(left, top) || !InsideScreen(right, bottom) || left > right || top > bottom)
    return;
  screen->window = Rect{left, top, right, bottom};
  screen->column = left;
  screen->row = top;
}

void textcolor(int colour) {
  // The mask turns kNormal, 16, into BLACK, so the normal colour comes back only through textmode
  // or Reset.
  screen->fg = static_cast<std::uint8_t>(colour & 0x0F);
}

void textbackground(int colour) {
  // Only the first eight colours serve as background: YELLOW, 14, becomes BROWN, 6.
  screen->bg = static_cast<std::uint8_t>(colour & 0x07);
}

void clrscr() {
  const Rect& w = screen->window;
  for (int row = w.top; row <= w.bottom; ++row) {
    for (int column = w.left; column <= w.right; ++column)
      At(column, row) = Cell{' ', screen->fg, screen->bg};
    MarkRow(row);
  }
  screen->column = w.left;
  screen->row = w.top;
}

void gotoxy(int x, int y) {
  const Rect& w = screen->window;
  // In a window whose left edge is column 10, x = 5 is screen column 14.
  int column = w.left + x - 1;
  int row = w.top + y - 1;
  if (x < 1 || y < 1 || column > w.right || row > w.bottom) return;
  screen->column = column;
  screen->row = row;
}

int wherex() {
  // Goes through CursorColumn, so a cursor waiting past the last cell counts as on column 80.
  return CursorColumn() - screen->window.left + 1;
}

int wherey() {
  return screen->row - screen->window.top + 1;
}

int cputs(const char* text) {
  int n = 0;
  for (; text[n] != '\0'; ++n) WindowPut(static_cast<unsigned char>(text[n]));
  return n;
}

int cprintf(const char* format, ...) {
  char buffer[kFormatBuffer];
  va_list args;
  va_start(args, format);
  int n = Format(buffer, format, args);
  va_end(args);
  for (int i = 0; i < n; ++i) WindowPut(static_cast<unsigned char>(buffer[i]));
  return n;
}

int cgets(char* line, int limit) {
  int length = 0;
  for (;;) {
    int key = keyboard::getch();
    if (key == '\r' || key == '\n') break;
    if (key == '\b' || key == 0x7F) {
      if (length == 0) continue;
      --length;
      // Steps back, overwrites the character with a blank and steps back again, as a backspace
      // alone erases nothing.
      cputs("\b \b");
    } else if (key >= ' ' && key < keyboard::kSpecialKey && key != 0x7F && length < limit) {
      line[length++] = static_cast<char>(key);
      WindowPut(static_cast<unsigned char>(key));
    }
  }
  // A full entry has its terminator at line[limit], hence the one byte more that the caller must
  // provide.
  line[length] = '\0';
  return length;
}

int print(const char* format, ...) {
  char buffer[kFormatBuffer];
  va_list args;
  va_start(args, format);
  int n = Format(buffer, format, args);
  va_end(args);
  return printn(buffer, n);
}

int printn(const char* text, int length) {
  for (int i = 0; i < length; ++i) PlainPut(static_cast<unsigned char>(text[i]));
  return length;
}

int toupper(int c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

const Cell& CellAt(int column, int row) {
  return At(column, row);
}

const Grid& Cells() {
  return screen->cells;
}

int CursorColumn() {
  return screen->column > kColumns ? kColumns : screen->column;
}

int CursorRow() {
  return screen->row;
}

Rect Window() {
  return screen->window;
}

std::uint8_t TextColour() {
  return screen->fg;
}

// Reading clears the mask, so a second reader would miss the rows the first one took.
std::uint64_t TakeChangedRows() {
  std::uint64_t rows = screen->changed;
  screen->changed = 0;
  return rows;
}

}  // namespace console
