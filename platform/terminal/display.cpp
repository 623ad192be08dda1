// The console shown in the host terminal by the painter (console/painter.hpp),
// with the terminal's strings from its terminfo description and the bytes sent so that the
// scan never waits for the terminal. This file is the one place that takes the terminal and
// gives it back.
#include "platform/display.hpp"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.hpp"
#include "console/painter.hpp"
#include "keys/keys.hpp"
#include "messages/escape.hpp"
#include "messages/messages.hpp"
#include "platform/terminal/description.hpp"
#include "platform/terminal/host.hpp"
#include "platform/terminal/output.hpp"
#include "platform/terminal/wait.hpp"

namespace terminal {

namespace {

// The most of the terminal the program uses: the screen is 80 x 50, and a terminal's size
// is whatever it says, 10000 x 10000 included.
constexpr int kMostColumns = 256;
constexpr int kMostRows = 128;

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

}  // namespace

// A terminal whose size the kernel does not know is taken to be the console's.
void Screen::TakeTerminalSize() {
  if (!KernelSize(rows, columns)) {
    rows = console::kRows;
    columns = console::kColumns;
  }
  terminal::description::Size(described, columns, rows);
}

// Keys arrive as they are typed, unechoed, and Enter as a carriage return; a line feed the
// program sends only moves down. Ctrl-C (or whatever the terminal's settings make the
// interrupt key) stays the interrupt it is in the shell: the terminal sends SIGINT at once,
// in every state of the program, and the ending is the same as for a SIGINT sent. The quit
// and suspend keys become plain keys, so that neither can leave a stopped or dumped program
// behind a raw terminal; flow control keys are plain keys too.
void Screen::TakeModes() {
  haveFound = tcgetattr(STDIN_FILENO, &found) == 0;
  if (!haveFound) return;
  termios modes = found;
  modes.c_lflag &= ~(ICANON | IEXTEN | ECHO);
  modes.c_lflag |= ISIG;
  modes.c_iflag &= ~(IXON | BRKINT | PARMRK | ICRNL);
  modes.c_oflag &= ~ONLCR;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  tcsetattr(STDIN_FILENO, TCSANOW, &modes);
}

// The bytes already queued were made under the program's modes, so the modes go back at
// once: a slow line still sends them as they were meant.
void Screen::GiveModesBack() {
  if (haveFound) tcsetattr(STDIN_FILENO, TCSANOW, &found);
}

void Screen::Send(const painter::Out& out) {
  if (out.length > 0) line.Send(out.length);
}

painter::Out Screen::Space() {
  return painter::Out{line.Space(), 0, line.Capacity()};
}

void Screen::ShowNotice() {
  char text[160];
  int n = std::snprintf(text, sizeof text,
                        "%s needs %d x %d, this terminal is %d x %d\n"
                        "The program goes on; make the terminal larger to see it.",
                        messages::ProgramName(), needed.columns, needed.rows, columns, rows);
  painter::Out out = Space();
  painter::Notice(painted, out, text,
                  static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(sizeof text) - 1)));
  Send(out);
  noticeDue = false;
}

// Paints as much as the buffer takes; true when the terminal shows the whole console.
bool Screen::Paint(bool withCursor) {
  painter::Out out = Space();
  bool done = painter::Paint(painted, console::Cells(), out);
  if (done && withCursor)
    painter::PlaceCursor(painted, console::CursorRow(), console::CursorColumn(), out);
  Send(out);
  return done;
}

// Nothing reaches the terminal when no cell changed and the cursor either did not move or
// is not asked for. A line that has not taken the last update gets no other behind it: the
// changes wait, and the next showing sends the terminal from what it shows to the latest.
void Screen::Show(bool withCursor) {
  if (!open) return;
  painter::Note(painted, console::TakeChangedRows());
  if (line.Behind()) {
    line.Deferred(tooSmall ? noticeDue : painter::Due(painted));
    return;
  }
  if (tooSmall) {
    if (noticeDue) ShowNotice();
  } else if (painter::Due(painted) || withCursor) {
    Paint(withCursor);
  }
  line.Deferred(tooSmall ? noticeDue : painter::Due(painted));
}

// The notice where the terminal is smaller than what the program needs, else as many of
// the console's rows as fit, all drawn again; at the next showing, or with `now` at once.
void Screen::Fit(bool now) {
  tooSmall = rows < needed.rows || columns < needed.columns;
  noticeDue = tooSmall;
  painted.rows = std::min(rows, console::kRows);
  painter::Forget(painted);
  if (now) Show(true);
}

bool Screen::Open() {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    messages::Error(
        "needs an interactive terminal: run it with standard input and output on a terminal, "
        "not redirected");
    return false;
  }
  std::setlocale(LC_ALL, "");
  // Keys come as UTF-8 in a UTF-8 locale; otherwise each byte is a character of its own.
  decoder.Reset(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0);
  terminal::wait::Start();
  if (!terminal::description::Load()) {
    terminal::wait::Stop();
    messages::Error("cannot use this terminal (TERM=%s); set TERM to the terminal's type",
                    escape::Text(std::getenv("TERM")).c_str());
    return false;
  }
  open = true;
  messages::Hold();
  TakeModes();
  line.Open();
  terminal::description::Fill(described);
  painted = painter::State(described);
  const painter::String& start = terminal::description::Start();
  std::memcpy(line.Space(), start.bytes, start.length);
  line.Send(start.length);
  // Nothing more is shown until the program has said what it needs (or shows its screen):
  // a terminal that fits only the compact screen never sees the notice meant for the full.
  TakeTerminalSize();
  Fit(false);
  return true;
}

void Screen::Headless() {
  terminal::wait::Start();
  terminal::wait::RunHeadless(looks);
}

void Screen::Present() {
  Show(true);
}

void Screen::PresentText() {
  Show(false);
}

void Screen::Refit() {
  if (!open) return;
  TakeTerminalSize();
  Fit(true);
}

display::Extent Screen::TerminalSize() {
  if (!open) return display::Extent{console::kColumns, console::kRows};
  return display::Extent{columns, rows};
}

// A terminal that shows the console before and after still shows what the painter knows
// it does: only the console's own changes are drawn.
void Screen::Need(display::Extent need) {
  if (need.columns == needed.columns && need.rows == needed.rows) return;
  needed = need;
  bool fits = rows >= needed.rows && columns >= needed.columns;
  if (open && !(fits && !tooSmall)) Fit(true);
}

// The last screen is shown whole before the terminal is given back: what the line had not
// taken yet, then one update to the latest, then the colours and cursor back.
void Screen::Close() {
  if (!open) return;
  line.Drain();
  painter::Note(painted, console::TakeChangedRows());
  if (tooSmall) {
    if (noticeDue) ShowNotice();
  } else {
    while (!Paint(false)) line.Drain();
  }
  line.Drain();
  painter::Out out = Space();
  painter::Finish(painted, out);
  Send(out);
  line.Drain();
  GiveModesBack();
  line.Close();
  open = false;
  messages::Release();
  terminal::wait::Stop();
}

}  // namespace terminal

// The seam's calls, on the host terminal's one screen.
namespace display {

bool Open() {
  return terminal::Held().screen.Open();
}

void Headless() {
  terminal::Held().screen.Headless();
}

void Present() {
  terminal::Held().screen.Present();
}

void PresentText() {
  terminal::Held().screen.PresentText();
}

void Refit() {
  terminal::Held().screen.Refit();
}

Extent TerminalSize() {
  return terminal::Held().screen.TerminalSize();
}

void Need(Extent need) {
  terminal::Held().screen.Need(need);
}

void Close() {
  terminal::Held().screen.Close();
}

}  // namespace display
