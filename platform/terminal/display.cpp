// The console shown in the host terminal through ncursesw. This file is the one place that
// takes the terminal and gives it back.
#include "platform/display.hpp"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/cli/escape.hpp"
#include "platform/console/console.hpp"
#include "platform/console/cp437.hpp"
#include "platform/report.hpp"
#include "platform/terminal/keys.hpp"
#include "platform/terminal/wait.hpp"

// After our own headers: term.h makes macros of every terminal capability name.
// clang-format off
#include <curses.h>
#include <term.h>
// clang-format on

namespace display {

namespace {

bool open = false;

// The most of the terminal that ncurses is told about: the screen is 80 x 50, and a
// terminal's size is whatever it says, 10000 x 10000 included, each cell costing ncurses
// its copies of it.
constexpr int kMostColumns = 256;
constexpr int kMostRows = 128;

// Every write to the terminal, so that an ending signal knows it may be stuck in one.
class Writing {
 public:
  Writing() { terminal::wait::BeginOutput(); }
  ~Writing() { terminal::wait::EndOutput(); }
  Writing(const Writing&) = delete;
  Writing& operator=(const Writing&) = delete;
};
// The terminal is smaller than the console: it shows the notice instead, and the console's
// changes wait for the next Refit.
bool tooSmall = false;
// Whether the terminal can show its own default colours next to the palette's.
bool defaultColours = false;
// Whether the terminal has said that its own colours are the PC's normal ones, light grey on
// black: those cells are then drawn in the terminal's own colours, which costs an update
// neither setting them nor ncurses' reset of them at its end.
bool ownColoursGreyOnBlack = false;

// One colour pair for each (foreground, background) the console uses, made as they come:
// small terminals have few pairs.
constexpr int kColourSlots = console::kNormal + 1;
short pairOf[kColourSlots][kColourSlots];
short nextPair = 1;

// The PC's palette order (blue is 1) against curses' (red is 1).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Without default colours the console's normal colours are the PC's own, grey on black.
short CursesColour(std::uint8_t colour, bool foreground) {
  if (colour == console::kNormal && defaultColours) return -1;
  if (colour == console::kNormal) return foreground ? COLOR_WHITE : COLOR_BLACK;
  short base = kCursesColour[colour & 7];
  return (colour & 8) && COLORS >= 16 ? static_cast<short>(base + 8) : base;
}

short PairFor(std::uint8_t fg, std::uint8_t bg) {
  if (!has_colors()) return 0;
  if (fg == console::kNormal && bg == console::kNormal) return 0;
  if (ownColoursGreyOnBlack && fg == console::LIGHTGRAY && bg == console::BLACK) return 0;
  short& pair = pairOf[fg][bg];
  if (pair == 0 && nextPair < COLOR_PAIRS) {
    init_pair(nextPair, CursesColour(fg, true), CursesColour(bg, false));
    pair = nextPair++;
  }
  return pair;
}

// Bright colours the terminal lacks are shown bold; on a terminal without colours a
// coloured background (the dialogue's panel) is shown in reverse video, so it stands out.
attr_t AttributesFor(const console::Cell& cell) {
  attr_t attrs = A_NORMAL;
  bool bright = cell.fg != console::kNormal && (cell.fg & 8);
  if (bright && (!has_colors() || COLORS < 16)) attrs |= A_BOLD;
  bool background = cell.bg != console::kNormal && cell.bg != console::BLACK;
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
console::Cell shown[console::kRows][console::kColumns];
bool shownKnown = false;  // false: ncurses' picture is not ours, draw every cell
int shownColumn = 0;      // where the terminal's cursor was last put
int shownRow = 0;

void DrawCell(const console::Cell& cell, int column, int row) {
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
  for (int row = 1; row <= console::kRows; ++row) {
    if (!all && !(rows & (std::uint64_t{1} << (row - 1)))) continue;
    for (int column = 1; column <= console::kColumns; ++column) {
      const console::Cell& cell = console::CellAt(column, row);
      console::Cell& before = shown[row - 1][column - 1];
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
  shownColumn = console::CursorColumn();
  shownRow = console::CursorRow();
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
  Writing writing;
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

// COLORFGBG is how a terminal emulator (rxvt, Konsole) tells its programs its colours as
// palette numbers, foreground first and background last: "7;0" is light grey on black. Any
// other value, or none, says nothing the program may rely on.
bool TerminalSaysGreyOnBlack() {
  const char* said = std::getenv("COLORFGBG");
  return said != nullptr &&
         (std::strcmp(said, "7;0") == 0 || std::strcmp(said, "7;default;0") == 0);
}

void UseColours() {
  if (!has_colors()) return;
  start_color();
  defaultColours = use_default_colors() == OK;
  ownColoursGreyOnBlack = defaultColours && TerminalSaysGreyOnBlack();
}

// The size the terminal has now, from the kernel, as far as the program can use it; false
// where the kernel does not know it. The environment's LINES and COLUMNS are never asked
// (they may be stale, or anything).
bool KernelSize(int& height, int& width) {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0)
    return false;
  height = std::min<int>(size.ws_row, kMostRows);
  width = std::min<int>(size.ws_col, kMostColumns);
  return true;
}

void TakeTerminalSize() {
  int height = 0, width = 0;
  if (KernelSize(height, width)) resize_term(height, width);
}

void DrawSizeNotice() {
  attrset(A_NORMAL);
  mvprintw(0, 0, "%s needs %d x %d, this terminal is %d x %d", report::ProgramName(),
           console::kColumns, console::kRows, COLS, LINES);
  printw("\nThe program goes on; make the terminal larger to see it.");
}

// Until the screen has once been given back and taken again, ncurses flushes its output
// after every cursor move, so that a screenful leaves as dozens of small writes, each a
// trip through the terminal (and over ssh, a packet). Give it back and take it again now,
// while nothing has been drawn.
void FlushOncePerRefresh() {
  Writing writing;
  endwin();
  refresh();
}

// A terminal that cannot place the cursor (TERM=dumb) would get the whole screen on one
// line. Asked of its description alone, before anything reaches it.
bool CanPlaceCursor() {
  int error = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return true;  // newterm will say
  char* place = tigetstr("cup");
  bool can = place != nullptr && place != reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return can;
}

// ncurses takes its first size from LINES and COLUMNS where they are set, else from the
// kernel, else from the terminal's description (which a Linux console's lacks). So the
// environment's values, which anyone may set (LINES=3000 COLUMNS=3000 costs ncurses 742 MB),
// are replaced by the kernel's, cut to what the program can use, before it starts.
void SizeForStart() {
  int height = 0, width = 0;
  if (!KernelSize(height, width)) {
    unsetenv("LINES");
    unsetenv("COLUMNS");
    return;
  }
  char number[16];
  std::snprintf(number, sizeof number, "%d", height);
  setenv("LINES", number, 1);
  std::snprintf(number, sizeof number, "%d", width);
  setenv("COLUMNS", number, 1);
}

bool TakeTerminal() {
  SizeForStart();
  return CanPlaceCursor() && newterm(nullptr, stdout, stdin) != nullptr;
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
  // Keys come as UTF-8 in a UTF-8 locale; otherwise each byte is a character of its own.
  keys::Reset(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0);
  terminal::wait::Start();
  if (!TakeTerminal()) {
    terminal::wait::Stop();
    report::Error("cannot use this terminal (TERM=%s); set TERM to the terminal's type",
                  escape::Text(std::getenv("TERM")).c_str());
    return false;
  }
  open = true;
  report::Hold();
  StayOnNormalScreen();
  FlushOncePerRefresh();
  raw();
  noecho();
  nonl();
  // The keyboard reads the terminal's bytes itself (platform/terminal/keyboard.cpp), so the
  // terminal's keys stay in their normal mode and ncurses never looks at the input.
  typeahead(-1);
  KeepInterruptKey();
  UseColours();
  ChooseGlyphs();
  Refit();
  return true;
}

void Headless() {
  terminal::wait::Start();
  terminal::wait::RunHeadless();
}

namespace {

// Nothing reaches the terminal, not even a flush, when no cell changed and the cursor either
// did not move or is not asked for.
void Show(bool withCursor) {
  if (!open) return;
  if (tooSmall) return;
  bool drawn = DrawRows(console::TakeChangedRows());
  bool moved = console::CursorColumn() != shownColumn || console::CursorRow() != shownRow;
  if (!drawn && !(withCursor && moved)) return;
  PlaceCursor();
  Writing writing;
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
  tooSmall = LINES < console::kRows || COLS < console::kColumns;
  erase();
  clearok(curscr, TRUE);
  ForgetShown();
  Writing writing;
  if (tooSmall) {
    DrawSizeNotice();
    refresh();
    return;
  }
  DrawRows(console::TakeChangedRows());
  PlaceCursor();
  refresh();
}

void Close() {
  if (!open) return;
  Present();
  {
    Writing writing;
    endwin();
  }
  open = false;
  report::Release();
  terminal::wait::Stop();
}

}  // namespace display
