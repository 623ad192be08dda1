// The console shown in the host terminal through ncursesw, and the keyboard read from it.
// This file is the one place that takes the terminal and gives it back.
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "platform/display.hpp"
#include "platform/keyboard.hpp"
#include "platform/report.hpp"

// After our own headers: curses makes getch a macro, and term.h makes macros of every
// terminal capability name.
// clang-format off
#include <curses.h>
#include <term.h>
// clang-format on
#undef getch

namespace display {

namespace {

// How long a lone ESC waits for the rest of a key sequence. ncurses' default is a second,
// which would make ESC feel dead.
constexpr int kEscDelayMs = 25;

bool open = false;

// One colour pair for each (foreground, background) the console uses, made as they come:
// small terminals have few pairs.
constexpr int kColourSlots = conio::kNormal + 1;
short pairOf[kColourSlots][kColourSlots];
short nextPair = 1;

// The PC's palette order (blue is 1) against curses' (red is 1).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short CursesColour(std::uint8_t colour) {
  if (colour == conio::kNormal) return -1;
  short base = kCursesColour[colour & 7];
  return (colour & 8) && COLORS >= 16 ? static_cast<short>(base + 8) : base;
}

short PairFor(std::uint8_t fg, std::uint8_t bg) {
  if (!has_colors()) return 0;
  if (fg == conio::kNormal && bg == conio::kNormal) return 0;
  short& pair = pairOf[fg][bg];
  if (pair == 0 && nextPair < COLOR_PAIRS) {
    init_pair(nextPair, CursesColour(fg), CursesColour(bg));
    pair = nextPair++;
  }
  return pair;
}

attr_t AttributesFor(const conio::Cell& cell) {
  attr_t attrs = A_NORMAL;
  bool bright = cell.fg != conio::kNormal && (cell.fg & 8);
  if (bright && (!has_colors() || COLORS < 16)) attrs |= A_BOLD;
  return attrs;
}

void DrawCell(int column, int row) {
  const conio::Cell& cell = conio::CellAt(column, row);
  wchar_t text[2] = {static_cast<wchar_t>(cp437::ToUnicode(cell.ch)), L'\0'};
  cchar_t c;
  setcchar(&c, text, AttributesFor(cell), PairFor(cell.fg, cell.bg), nullptr);
  mvadd_wch(row - 1, column - 1, &c);
}

void DrawRows(std::uint64_t rows) {
  for (int row = 1; row <= conio::kRows; ++row) {
    if (!(rows & (std::uint64_t{1} << (row - 1)))) continue;
    for (int column = 1; column <= conio::kColumns; ++column) DrawCell(column, row);
  }
}

// Keeps the last screen on the terminal's normal screen after the program ends. ncurses
// switches to the alternate screen as it starts and back as it ends, taking the strings
// for that from the terminal's description. Blank them where ncurses keeps them, then undo
// the switch it has already queued.
void StayOnNormalScreen() {
  char* enter = tigetstr("smcup");
  char* leave = tigetstr("rmcup");
  if (leave == nullptr || leave == reinterpret_cast<char*>(-1) || *leave == '\0') return;
  static char undo[64];
  std::snprintf(undo, sizeof undo, "%s", leave);
  if (enter != nullptr && enter != reinterpret_cast<char*>(-1)) *enter = '\0';
  *leave = '\0';
  refresh();
  putp(undo);
  std::fflush(stdout);
  clearok(stdscr, TRUE);
}

}  // namespace

bool Open() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    report::Error("needs an interactive terminal: standard input and output must be one");
    return false;
  }
  std::setlocale(LC_ALL, "");
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    report::Error("cannot use this terminal (TERM=%s); set TERM to the terminal's type",
                  std::getenv("TERM") ? std::getenv("TERM") : "");
    return false;
  }
  open = true;
  report::Hold(true);
  StayOnNormalScreen();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  if (has_colors()) {
    start_color();
    use_default_colors();
  }
  clearok(stdscr, TRUE);
  DrawRows(~std::uint64_t{0});
  return true;
}

void Present() {
  if (!open) return;
  DrawRows(conio::TakeChangedRows());
  move(conio::CursorRow() - 1, conio::CursorColumn() - 1);
  refresh();
}

void Close() {
  if (!open) return;
  Present();
  endwin();
  open = false;
  report::Hold(false);
}

}  // namespace display

namespace conio {

namespace {

constexpr int kNone = -1;
int pending = kNone;

// What ncurses hands back at once after an ESC is the rest of a key it did not know: a
// control sequence (ESC [ or ESC O up to its final byte) or an Alt-modified key. That is one
// special key. A lone ESC, or one followed by another ESC, is ESC.
int AfterEsc() {
  timeout(0);
  wint_t next = 0;
  if (get_wch(&next) == ERR) return kEsc;
  if (next == kEsc) {
    unget_wch(next);
    return kEsc;
  }
  if (next == '[' || next == 'O') {
    while (get_wch(&next) != ERR && !(next >= 0x40 && next <= 0x7E)) {
    }
  }
  return kSpecialKey;
}

// Makes one key code from what ncurses reads; a resize redraws the screen and is no key.
int ReadKey(int waitMs) {
  for (;;) {
    timeout(waitMs);
    wint_t wc = 0;
    int kind = get_wch(&wc);
    if (kind == ERR) return kNone;
    if (kind == KEY_CODE_YES) {
      if (wc == KEY_RESIZE) {
        clearok(stdscr, TRUE);
        display::Present();
        continue;
      }
      // The two editing keys come as the PC keyboard gives them.
      if (wc == KEY_BACKSPACE) return '\b';
      if (wc == KEY_ENTER) return '\r';
      return static_cast<int>(wc);
    }
    if (wc == 0x7F) return '\b';  // what most terminals send for Backspace
    if (wc == kEsc) return AfterEsc();
    return wc < 0x100 ? static_cast<int>(wc) : kSpecialKey + static_cast<int>(wc);
  }
}

}  // namespace

bool kbhit() {
  if (pending == kNone) pending = ReadKey(0);
  return pending != kNone;
}

int getch() {
  display::Present();
  while (pending == kNone) pending = ReadKey(-1);
  int key = pending;
  pending = kNone;
  return key;
}

}  // namespace conio
