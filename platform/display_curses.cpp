// The console shown in the host terminal through ncursesw, and the keyboard read from it.
// This file is the one place that takes the terminal and gives it back.
#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/console.hpp"
#include "platform/cp437.hpp"
#include "platform/display.hpp"
#include "platform/hostwait.hpp"
#include "platform/keyboard.hpp"
#include "platform/report.hpp"

// After our own headers: curses makes getch a macro, and term.h makes macros of every
// terminal capability name.
// clang-format off
#include <curses.h>
#include <term.h>
// clang-format on
#undef getch

namespace {

// How long a lone ESC waits for the rest of a key sequence. ncurses' default is a second,
// which would make ESC feel dead.
constexpr int kEscDelayMs = 25;

// Whether keys come as UTF-8; otherwise each byte is a character of its own.
bool utf8Keys = false;

}  // namespace

namespace display {

namespace {

bool open = false;
// The terminal is smaller than the console: it shows the notice instead, and the console's
// changes wait for the next Refit.
bool tooSmall = false;
// Whether the terminal can show its own default colours next to the palette's.
bool defaultColours = false;

// One colour pair for each (foreground, background) the console uses, made as they come:
// small terminals have few pairs.
constexpr int kColourSlots = conio::kNormal + 1;
short pairOf[kColourSlots][kColourSlots];
short nextPair = 1;

// The PC's palette order (blue is 1) against curses' (red is 1).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Without default colours the console's normal colours are the PC's own, grey on black.
short CursesColour(std::uint8_t colour, bool foreground) {
  if (colour == conio::kNormal && defaultColours) return -1;
  if (colour == conio::kNormal) return foreground ? COLOR_WHITE : COLOR_BLACK;
  short base = kCursesColour[colour & 7];
  return (colour & 8) && COLORS >= 16 ? static_cast<short>(base + 8) : base;
}

short PairFor(std::uint8_t fg, std::uint8_t bg) {
  if (!has_colors()) return 0;
  if (fg == conio::kNormal && bg == conio::kNormal) return 0;
  short& pair = pairOf[fg][bg];
  if (pair == 0 && nextPair < COLOR_PAIRS) {
    init_pair(nextPair, CursesColour(fg, true), CursesColour(bg, false));
    pair = nextPair++;
  }
  return pair;
}

// Bright colours the terminal lacks are shown bold; on a terminal without colours a
// coloured background (the dialogue's panel) is shown in reverse video, so it stands out.
attr_t AttributesFor(const conio::Cell& cell) {
  attr_t attrs = A_NORMAL;
  bool bright = cell.fg != conio::kNormal && (cell.fg & 8);
  if (bright && (!has_colors() || COLORS < 16)) attrs |= A_BOLD;
  bool background = cell.bg != conio::kNormal && cell.bg != conio::BLACK;
  if (background && !has_colors()) attrs |= A_REVERSE;
  return attrs;
}

// What each code page 437 character is drawn as on this terminal: itself where the locale
// can write it in one column, else an ASCII look-alike. The plus-minus sign of the range
// names comes from the terminal's alternate characters where it has them (a vt100 does).
struct Glyph {
  wchar_t ch;
  attr_t attrs;
};
Glyph glyphs[256];

constexpr unsigned char kPlusMinus = 0xF1;

bool LocaleCanShow(wchar_t ch) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(bytes, ch, &state) != static_cast<std::size_t>(-1) && wcwidth(ch) == 1;
}

void ChooseGlyphs() {
  for (int code = 0; code < 256; ++code) {
    auto pc = static_cast<unsigned char>(code);
    wchar_t unicode = static_cast<wchar_t>(cp437::ToUnicode(pc));
    glyphs[code] = LocaleCanShow(unicode)
                       ? Glyph{unicode, A_NORMAL}
                       : Glyph{static_cast<wchar_t>(cp437::ToAscii(pc)), A_NORMAL};
  }
  chtype plusMinus = ACS_PLMINUS;
  if (glyphs[kPlusMinus].ch != L'\u00B1' && (plusMinus & A_ALTCHARSET))
    glyphs[kPlusMinus] = Glyph{static_cast<wchar_t>(plusMinus & A_CHARTEXT), A_ALTCHARSET};
}

// The cells as last handed to ncurses. The program rewrites its fields every cycle, mostly
// with what they already hold; only cells that differ are worth ncurses' time.
conio::Cell shown[conio::kRows][conio::kColumns];
bool shownKnown = false;  // false: ncurses' picture is not ours, draw every cell
int shownColumn = 0;      // where the terminal's cursor was last put
int shownRow = 0;

void DrawCell(const conio::Cell& cell, int column, int row) {
  const Glyph& glyph = glyphs[cell.ch];
  wchar_t text[2] = {glyph.ch, L'\0'};
  cchar_t c;
  setcchar(&c, text, AttributesFor(cell) | glyph.attrs, PairFor(cell.fg, cell.bg), nullptr);
  mvadd_wch(row - 1, column - 1, &c);
}

// Returns whether any cell was drawn.
bool DrawRows(std::uint64_t rows) {
  bool all = !shownKnown;
  bool drawn = false;
  for (int row = 1; row <= conio::kRows; ++row) {
    if (!all && !(rows & (std::uint64_t{1} << (row - 1)))) continue;
    for (int column = 1; column <= conio::kColumns; ++column) {
      const conio::Cell& cell = conio::CellAt(column, row);
      conio::Cell& before = shown[row - 1][column - 1];
      if (!all && cell == before) continue;
      DrawCell(cell, column, row);
      before = cell;
      drawn = true;
    }
  }
  shownKnown = true;
  return drawn;
}

// For a screen that ncurses redraws from scratch, or that shows something else.
void ForgetShown() {
  shownKnown = false;
  shownColumn = 0;
}

void PlaceCursor() {
  shownColumn = conio::CursorColumn();
  shownRow = conio::CursorRow();
  move(shownRow - 1, shownColumn - 1);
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

// Ctrl-C (or whatever the terminal's settings make the interrupt key) stays the interrupt
// it is in the shell: the terminal sends SIGINT at once, in every state of the program,
// and the ending is the same as for a SIGINT sent. The quit and suspend keys become plain
// keys, so that neither can leave a stopped or dumped program behind a raw terminal.
void KeepInterruptKey() {
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
  modes.c_lflag |= ISIG;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  def_prog_mode();
}

void UseColours() {
  if (!has_colors()) return;
  start_color();
  defaultColours = use_default_colors() == OK;
}

// The size the terminal has now. The kernel knows it better than the environment's LINES
// and COLUMNS, which may be stale.
void TakeTerminalSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
    resize_term(size.ws_row, size.ws_col);
}

void DrawSizeNotice() {
  attrset(A_NORMAL);
  mvprintw(0, 0, "%s needs %d x %d, this terminal is %d x %d", report::ProgramName(),
           conio::kColumns, conio::kRows, COLS, LINES);
  printw("\nThe program goes on; make the terminal larger to see it.");
}

// Until the screen has once been given back and taken again, ncurses flushes its output
// after every cursor move, so that a screenful leaves as dozens of small writes, each a
// trip through the terminal (and over ssh, a packet). Give it back and take it again now,
// while nothing has been drawn.
void FlushOncePerRefresh() {
  endwin();
  refresh();
}

}  // namespace

bool Open() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    report::Error(
        "needs an interactive terminal: run it with standard input and output on a terminal, "
        "not redirected");
    return false;
  }
  std::setlocale(LC_ALL, "");
  utf8Keys = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  hostwait::Start();
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    hostwait::Stop();
    report::Error("cannot use this terminal (TERM=%s); set TERM to the terminal's type",
                  std::getenv("TERM") ? std::getenv("TERM") : "");
    return false;
  }
  open = true;
  report::Hold(true);
  StayOnNormalScreen();
  FlushOncePerRefresh();
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  typeahead(-1);  // keys are read once a cycle; no need to look for them in every refresh
  KeepInterruptKey();
  UseColours();
  ChooseGlyphs();
  Refit();
  return true;
}

namespace {

// Nothing reaches the terminal, not even a flush, when no cell changed and the cursor either
// did not move or is not asked for.
void Show(bool withCursor) {
  if (!open) return;
  if (tooSmall) return;
  bool drawn = DrawRows(conio::TakeChangedRows());
  bool moved = conio::CursorColumn() != shownColumn || conio::CursorRow() != shownRow;
  if (!drawn && !(withCursor && moved)) return;
  PlaceCursor();
  refresh();
}

}  // namespace

void Present() {
  Show(true);
}

void PresentText() {
  Show(false);
}

void Refit() {
  if (!open) return;
  TakeTerminalSize();
  tooSmall = LINES < conio::kRows || COLS < conio::kColumns;
  erase();
  clearok(curscr, TRUE);
  ForgetShown();
  if (tooSmall) {
    DrawSizeNotice();
    refresh();
    return;
  }
  DrawRows(conio::TakeChangedRows());
  PlaceCursor();
  refresh();
}

void Close() {
  if (!open) return;
  Present();
  endwin();
  open = false;
  report::Hold(false);
  hostwait::Stop();
}

}  // namespace display

namespace conio {

namespace {

constexpr int kNone = -1;
int pending = kNone;

// The next byte (or key code ncurses recognised) that has come, or kNone. A byte that
// belongs to one key already under way may wait a moment: a slow line delivers a key's
// bytes one by one.
int NextByte(int waitMs) {
  timeout(waitMs);
  int c = wgetch(stdscr);
  return c == ERR ? kNone : c;
}

// After an ESC, what comes at once is the rest of a key ncurses did not know: a control
// sequence (ESC [ or ESC O, parameter bytes, one final byte) or an Alt-modified key. That is
// one special key. A lone ESC, or one followed by another ESC, is ESC. A byte that cannot
// be part of the sequence ends it and is left for the next key, so a broken sequence never
// swallows an ESC typed after it.
int AfterEsc() {
  int next = NextByte(0);
  if (next == kNone) return kEsc;
  if (next == kEsc) {
    ungetch(next);
    return kEsc;
  }
  if (next != '[' && next != 'O') return kSpecialKey;
  for (;;) {
    int c = NextByte(kEscDelayMs);
    if (c >= 0x20 && c <= 0x3F) continue;
    if (c != kNone && !(c >= 0x40 && c <= 0x7E)) ungetch(c);
    return kSpecialKey;
  }
}

// The rest of a UTF-8 character. Read here rather than by ncurses, which lets a malformed
// character take up to 16 bytes with it, ESC included: here it costs one special key, and
// the byte that broke it stays for the next key. Characters of the first 256 code points
// are their own codes, as in a single-byte locale.
int AfterUtf8Lead(int lead) {
  constexpr int kLeast[] = {0, 0x80, 0x800, 0x10000};
  int more = lead >= 0xF5 || lead < 0xC2 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
  if (more == 0) return kSpecialKey;
  int code = lead & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    int c = NextByte(kEscDelayMs);
    if (c == kNone) return kSpecialKey;
    if (c < 0x80 || c > 0xBF) {
      ungetch(c);
      return kSpecialKey;
    }
    code = (code << 6) | (c & 0x3F);
  }
  if (code < kLeast[more]) return kSpecialKey;
  return code < 0x100 ? code : kSpecialKey + code;
}

// One key code from what has come, or kNone. The terminal's size changes reach the
// program as SIGWINCH, never as a key.
int TakeKey() {
  int c = NextByte(0);
  if (c == kNone || c == KEY_RESIZE) return kNone;
  // The two editing keys come as the PC keyboard gives them; 0x7F is what most terminals
  // send for Backspace.
  if (c == KEY_BACKSPACE || c == 0x7F) return '\b';
  if (c == KEY_ENTER) return '\r';
  if (c >= KEY_MIN) return c;
  if (c == kEsc) return AfterEsc();
  if (c >= 0x80 && utf8Keys) return AfterUtf8Lead(c);
  return c;
}

}  // namespace

// A look at the terminal too, so that a program polling for keys still hears signals.
bool kbhit() {
  if (pending == kNone) pending = TakeKey();
  if (pending == kNone) hostwait::Until(0, false);
  return pending != kNone;
}

int getch() {
  display::Present();
  while (pending == kNone) {
    pending = TakeKey();
    if (pending == kNone) hostwait::Until(hostwait::kForever, true);
  }
  int key = pending;
  pending = kNone;
  return key;
}

}  // namespace conio
