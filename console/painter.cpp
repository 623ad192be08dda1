#include "console/painter.hpp"

#include <cstring>

namespace painter {

namespace {

constexpr int kRows = console::kRows;
constexpr int kColumns = console::kColumns;
constexpr int kNever = 1 << 20;  // the cost of a way the terminal lacks
// The most one cell can take: a move, a change of every colour and attribute, the charset
// and the character.
constexpr std::size_t kCellRoom = 12 * String::kMost;
// A look no cell has: where the terminal cannot clear, every cell is drawn.
constexpr Look kUnknownLook = ~Look{0};

Look LookOf(const State& s, const console::Cell& cell) {
  return static_cast<Look>(cell.ch | s.terminal->styleOf[cell.fg][cell.bg] << 8u);
}

Look ClearedLook(const State& s) {
  return static_cast<Look>(' ' | s.terminal->styleOf[kCleared][kCleared] << 8);
}

const Glyph& GlyphOf(const State& s, Look look) {
  return s.terminal->glyph[look & 0xFF];
}

const Style& StyleOf(const State& s, Look look) {
  return s.terminal->styles[look >> 8];
}

void Emit(Out& out, const char* bytes, std::size_t length) {
  std::memcpy(out.data + out.length, bytes, length);
  out.length += length;
}

void Emit(Out& out, const String& string) {
  Emit(out, string.bytes, string.length);
}

int Cost(const String& string) {
  return string.length > 0 ? string.length : kNever;
}

int Repeated(const String& step, int times) {
  return step.length > 0 ? step.length * times : kNever;
}

// ---- The cost of each way to move, and the way chosen ----

// kBy: one parametrised move; kRepeat: single steps; kRewrite: the cells between written
// again; kForward: tabs, then one of those; kBack: a carriage return, then forward.
enum class Way : std::uint8_t { kStay, kBy, kRepeat, kRewrite, kForward, kAbsolute, kBack };

// What rewriting columns [from, to) of `row` costs: the cells are written again as they
// stand, which needs them in the style and charset now in force.
int RewriteCost(const State& s, int row, int from, int to) {
  if (s.charset == Charset::kUnknown) return kNever;
  int cost = 0;
  for (int column = from; column < to; ++column) {
    Look look = s.shown[row - 1][column - 1];
    if (look == kUnknownLook) return kNever;
    const Glyph& glyph = GlyphOf(s, look);
    if (!(StyleOf(s, look) == s.pen) || glyph.alternate != (s.charset == Charset::kAlternate))
      return kNever;
    cost += glyph.length;
  }
  return cost;
}

// Rightwards along `row` without tabs.
struct Rest {
  int cost;
  Way way;
};

Rest RightCost(const State& s, int row, int from, int to) {
  int n = to - from;
  if (n == 0) return {0, Way::kStay};
  Rest best{Cost(s.terminal->rightBy[n]), Way::kBy};
  int repeat = Repeated(s.terminal->right, n);
  if (repeat < best.cost) best = {repeat, Way::kRepeat};
  int rewrite = RewriteCost(s, row, from, to);
  if (rewrite < best.cost) best = {rewrite, Way::kRewrite};
  return best;
}

// Rightwards with `tabs` tabs first, to column `from`, then the rest.
struct Forward {
  int cost;
  int tabs;
  int from;
  Rest rest;
};

int NextStop(const State& s, int column) {
  for (int c = column + 1; c <= kColumns; ++c)
    if (s.terminal->tabStop[c]) return c;
  return kNever;
}

Forward ForwardCost(const State& s, int row, int from, int to) {
  Rest rest = RightCost(s, row, from, to);
  Forward best{rest.cost, 0, from, rest};
  if (s.terminal->tab.length == 0) return best;
  int tabs = 0;
  for (int stop = NextStop(s, from); stop <= to; stop = NextStop(s, stop)) {
    ++tabs;
    Rest after = RightCost(s, row, stop, to);
    int cost = tabs * s.terminal->tab.length + after.cost;
    if (cost < best.cost) best = {cost, tabs, stop, after};
  }
  return best;
}

// Along the row the cursor is on (after any vertical move).
struct Across {
  int cost;
  Way way;
  Forward forward;  // for kForward (from the cursor) and kBack (from column 1)
};

Across AcrossCost(const State& s, int row, int from, int to) {
  if (from == to) return {0, Way::kStay, {}};
  Across best{Cost(s.terminal->toColumn[to]), Way::kAbsolute, {}};
  if (to > from) {
    Forward forward = ForwardCost(s, row, from, to);
    if (forward.cost < best.cost) best = {forward.cost, Way::kForward, forward};
    return best;
  }
  int n = from - to;
  int by = Cost(s.terminal->leftBy[n]);
  if (by < best.cost) best = {by, Way::kBy, {}};
  int repeat = Repeated(s.terminal->left, n);
  if (repeat < best.cost) best = {repeat, Way::kRepeat, {}};
  if (s.terminal->carriageReturn.length > 0) {
    Forward forward = ForwardCost(s, row, 1, to);
    int back = s.terminal->carriageReturn.length + forward.cost;
    if (back < best.cost) best = {back, Way::kBack, forward};
  }
  return best;
}

struct Vertical {
  int cost;
  Way way;
};

Vertical VerticalCost(const State& s, int from, int to) {
  if (from == to) return {0, Way::kStay};
  Vertical best{Cost(s.terminal->toRow[to]), Way::kAbsolute};
  int n = to > from ? to - from : from - to;
  const String& by = to > from ? s.terminal->downBy[n] : s.terminal->upBy[n];
  const String& step = to > from ? s.terminal->down : s.terminal->up;
  if (Cost(by) < best.cost) best = {Cost(by), Way::kBy};
  if (Repeated(step, n) < best.cost) best = {Repeated(step, n), Way::kRepeat};
  return best;
}

// ---- Writing ----

void SetPen(State& s, Out& out, const Style& to) {
  if (s.pen == to) return;
  if ((s.pen.bold && !to.bold) || (s.pen.reverse && !to.reverse)) {
    Emit(out, s.terminal->plain);
    s.pen = kPlain;
    if (s.charset == Charset::kAlternate) s.charset = Charset::kUnknown;
  }
  if (to.fg != s.pen.fg || to.bg != s.pen.bg) {
    bool ownFg = to.fg < 0 && s.pen.fg >= 0 && s.terminal->foreground[0].length == 0;
    bool ownBg = to.bg < 0 && s.pen.bg >= 0 && s.terminal->background[0].length == 0;
    if (ownFg || ownBg) {
      Emit(out, s.terminal->orig);
      s.pen.fg = s.pen.bg = -1;
    }
    if (to.fg != s.pen.fg) Emit(out, s.terminal->foreground[to.fg + 1]);
    if (to.bg != s.pen.bg) Emit(out, s.terminal->background[to.bg + 1]);
  }
  if (to.bold && !s.pen.bold) Emit(out, s.terminal->bold);
  if (to.reverse && !s.pen.reverse) Emit(out, s.terminal->reverse);
  s.pen = to;
}

void SetCharset(State& s, Out& out, bool alternate) {
  Charset want = alternate ? Charset::kAlternate : Charset::kNormal;
  if (s.charset == want) return;
  Emit(out, alternate ? s.terminal->alternateOn : s.terminal->alternateOff);
  s.charset = want;
}

void Repeat(Out& out, const String& step, int times) {
  for (int i = 0; i < times; ++i) Emit(out, step);
}

void Rewrite(State& s, Out& out, int row, int from, int to) {
  for (int column = from; column < to; ++column) {
    const Glyph& glyph = GlyphOf(s, s.shown[row - 1][column - 1]);
    Emit(out, glyph.bytes, glyph.length);
  }
}

void GoRight(State& s, Out& out, int row, const Forward& forward, int to) {
  Repeat(out, s.terminal->tab, forward.tabs);
  int n = to - forward.from;
  switch (forward.rest.way) {
    case Way::kBy:
      Emit(out, s.terminal->rightBy[n]);
      break;
    case Way::kRepeat:
      Repeat(out, s.terminal->right, n);
      break;
    case Way::kRewrite:
      Rewrite(s, out, row, forward.from, to);
      break;
    default:
      break;
  }
}

void GoAcross(State& s, Out& out, int row, const Across& across, int to) {
  int n = s.cursorColumn - to;
  switch (across.way) {
    case Way::kAbsolute:
      Emit(out, s.terminal->toColumn[to]);
      break;
    case Way::kForward:
      GoRight(s, out, row, across.forward, to);
      break;
    case Way::kBy:
      Emit(out, s.terminal->leftBy[n]);
      break;
    case Way::kRepeat:
      Repeat(out, s.terminal->left, n);
      break;
    case Way::kBack:
      Emit(out, s.terminal->carriageReturn);
      GoRight(s, out, row, across.forward, to);
      break;
    default:
      break;
  }
}

void GoVertical(State& s, Out& out, const Vertical& vertical, int to) {
  int n = to > s.cursorRow ? to - s.cursorRow : s.cursorRow - to;
  switch (vertical.way) {
    case Way::kAbsolute:
      Emit(out, s.terminal->toRow[to]);
      break;
    case Way::kBy:
      Emit(out, to > s.cursorRow ? s.terminal->downBy[n] : s.terminal->upBy[n]);
      break;
    case Way::kRepeat:
      Repeat(out, to > s.cursorRow ? s.terminal->down : s.terminal->up, n);
      break;
    default:
      break;
  }
}

void Move(State& s, Out& out, int row, int column) {
  if (s.placed && s.cursorRow == row && s.cursorColumn == column) return;
  if (!s.terminal->movesInStyle && !(s.pen == kPlain)) SetPen(s, out, kPlain);
  int absolute = Cost(s.terminal->to[row][column]);
  if (s.placed) {
    Vertical vertical = VerticalCost(s, s.cursorRow, row);
    Across across = AcrossCost(s, row, s.cursorColumn, column);
    if (vertical.cost + across.cost < absolute) {
      GoVertical(s, out, vertical, row);
      GoAcross(s, out, row, across, column);
      s.cursorRow = row;
      s.cursorColumn = column;
      return;
    }
  }
  Emit(out, s.terminal->to[row][column]);
  s.placed = true;
  s.cursorRow = row;
  s.cursorColumn = column;
}

void Draw(State& s, Out& out, int row, int column, Look look) {
  Move(s, out, row, column);
  SetPen(s, out, StyleOf(s, look));
  const Glyph& glyph = GlyphOf(s, look);
  SetCharset(s, out, glyph.alternate);
  Emit(out, glyph.bytes, glyph.length);
  s.shown[row - 1][column - 1] = look;
  // At the terminal's last column the cursor waits to wrap, where terminals differ.
  if (column == s.terminal->columns)
    s.placed = false;
  else
    s.cursorColumn = column + 1;
}

// A terminal that wraps at once would scroll on its last cell.
bool WrapsAtLastCell(const State& s, int row, int column) {
  return row == s.terminal->rows && column == s.terminal->columns && s.terminal->autoMargins &&
         !s.terminal->eatsNewline;
}

// The last cell of such a terminal: its character written one cell to the left, and the
// neighbour's inserted in front of it, which moves it there without a wrap.
void DrawLastCell(State& s, Out& out, int row, int column, Look look, Look neighbour) {
  Draw(s, out, row, column - 1, look);
  Move(s, out, row, column - 1);
  Emit(out, s.terminal->insertCharacter);
  Draw(s, out, row, column - 1, neighbour);
  s.shown[row - 1][column - 1] = look;
}

void Reset(State& s, Out& out) {
  Emit(out, s.terminal->plain);
  s.pen = kPlain;
  if (s.charset != Charset::kNormal) Emit(out, s.terminal->alternateOff);
  s.charset = Charset::kNormal;
}

bool Room(const Out& out, std::size_t cells = 1) {
  return out.capacity - out.length >= cells * kCellRoom;
}

// ---- Erasing ----

// A blank an erase can give: a space in colours alone (an erase clears the attributes),
// in any colours where the terminal erases in the pen's, else in the terminal's own.
bool Erasable(const State& s, Look look) {
  const Glyph& glyph = GlyphOf(s, look);
  if (glyph.length != 1 || glyph.bytes[0] != ' ' || glyph.alternate) return false;
  const Style& style = StyleOf(s, look);
  if (style.bold || style.reverse) return false;
  return s.terminal->erasesInColour || (style.fg < 0 && style.bg < 0);
}

// What leaving the cursor at an erase's first cell rather than past its last costs, about.
constexpr int kLeaving = 3;

// Erases the run of blanks wanted from `column` on, all alike, where that is cheaper than
// writing those of them the terminal does not show: the cells erased, 0 where it is not
// cheaper, -1 where `out` has no room.
int Erase(State& s, const console::Grid& wanted, Out& out, int row, int column) {
  Look look = LookOf(s, wanted[row - 1][column - 1]);
  const Look* shown = s.shown[row - 1];
  if (shown[column - 1] == look || !Erasable(s, look)) return 0;
  int end = column;
  int differ = 0;
  for (; end <= kColumns && LookOf(s, wanted[row - 1][end - 1]) == look; ++end)
    differ += shown[end - 1] != look;
  const String* erase = &s.terminal->eraseBy[end - column];
  // To the row's end only where the console's row is the terminal's whole row.
  const String& line = s.terminal->eraseLine;
  if (end > kColumns && s.terminal->columns == kColumns && line.length > 0 &&
      (erase->length == 0 || line.length < erase->length))
    erase = &line;
  // Writing the terminal's last column leaves its cursor where terminals differ, and the
  // next move absolute; an erase leaves it in place.
  bool last = end - 1 == s.terminal->columns;
  int write = differ + (last ? kLeaving + 1 : 0);
  if (erase->length == 0 || erase->length + (last ? 0 : kLeaving) >= write) return 0;
  if (!Room(out, 2)) return -1;
  Move(s, out, row, column);
  SetPen(s, out, StyleOf(s, look));
  Emit(out, *erase);
  for (int c = column; c < end; ++c) s.shown[row - 1][c - 1] = look;
  return end - column;
}

// About what a screen cleared to `cleared` takes to bring to the `wanted` cells: a move and
// a change of colours for each stretch of cells alike that differ from it, and then the
// stretch erased or written.
long CostAfterClear(const State& s, const console::Grid& wanted, Look cleared) {
  long cost = 0;
  for (int row = 1; row <= s.rows; ++row) {
    for (int column = 1; column <= kColumns;) {
      Look look = LookOf(s, wanted[row - 1][column - 1]);
      int end = column + 1;
      while (end <= kColumns && LookOf(s, wanted[row - 1][end - 1]) == look) ++end;
      int n = end - column;
      if (look != cleared) cost += 6 + (Erasable(s, look) && n > 8 ? 5 : n);
      column = end;
    }
  }
  return cost;
}

// The look a new screen is cleared to: the terminal's own blank, or where the terminal
// clears in the pen's colours and the console is the whole of it, the blank of the colours
// that leave the least to draw.
Look ClearTo(const State& s, const console::Grid& wanted) {
  Look own = ClearedLook(s);
  if (!s.terminal->erasesInColour || s.terminal->columns != kColumns || s.terminal->rows != s.rows)
    return own;
  int count[kMostStyles] = {};
  for (int row = 1; row <= s.rows; ++row)
    for (int column = 1; column <= kColumns; ++column) {
      Look look = LookOf(s, wanted[row - 1][column - 1]);
      if ((look & 0xFF) == ' ' && Erasable(s, look)) ++count[look >> 8];
    }
  int most = 0;
  for (int i = 1; i < s.terminal->styleCount; ++i)
    if (count[i] > count[most]) most = i;
  Look coloured = static_cast<Look>(' ' | most << 8);
  if (coloured == own || count[most] == 0) return own;
  return CostAfterClear(s, wanted, coloured) < CostAfterClear(s, wanted, own) ? coloured : own;
}

void Clear(State& s, const console::Grid& wanted, Out& out) {
  Reset(s, out);
  Look cleared = s.terminal->clear.length > 0 ? ClearTo(s, wanted) : kUnknownLook;
  if (cleared != kUnknownLook) SetPen(s, out, StyleOf(s, cleared));
  Emit(out, s.terminal->clear);
  for (auto& line : s.shown)
    for (Look& look : line) look = cleared;
  s.known = true;
  s.noticeShown = false;
  s.placed = s.terminal->clear.length > 0;
  s.cursorRow = s.cursorColumn = 1;
  s.due = kAllRows;
}

// Brings one cell to the look wanted, as far as the terminal lets it be written. False
// when `out` has no room for it.
bool Bring(State& s, const console::Grid& wanted, Out& out, int row, int column) {
  Look look = LookOf(s, wanted[row - 1][column - 1]);
  if (s.shown[row - 1][column - 1] == look) return true;
  if (!WrapsAtLastCell(s, row, column)) {
    if (!Room(out)) return false;
    Draw(s, out, row, column, look);
    return true;
  }
  if (s.terminal->insertCharacter.length == 0 || column < 2) return true;  // left blank
  if (!Room(out, 3)) return false;
  DrawLastCell(s, out, row, column, look, LookOf(s, wanted[row - 1][column - 2]));
  return true;
}

}  // namespace

State::State(const Terminal& t) : terminal(&t) {}

void Forget(State& s) {
  s.known = false;
  s.placed = false;
  s.due = kAllRows;
}

void Note(State& s, std::uint64_t rows) {
  s.due |= rows;
}

bool Due(const State& s) {
  return !s.known || (s.due & kAllRows >> (kRows - s.rows)) != 0;
}

bool Paint(State& s, const console::Grid& wanted, Out& out) {
  if (!s.known) {
    if (!Room(out)) return false;
    Clear(s, wanted, out);
  }
  for (int row = 1; row <= s.rows; ++row) {
    std::uint64_t bit = std::uint64_t{1} << (row - 1);
    if (!(s.due & bit)) continue;
    for (int column = 1; column <= kColumns; ++column) {
      int erased = Erase(s, wanted, out, row, column);
      if (erased < 0) return false;
      if (erased > 0)
        column += erased - 1;
      else if (!Bring(s, wanted, out, row, column))
        return false;
    }
    s.due &= ~bit;
  }
  return true;
}

void PlaceCursor(State& s, int row, int column, Out& out) {
  if (!s.known || !Room(out)) return;
  Move(s, out, row, column);
}

// Where the terminal cannot clear, each line of the notice is placed where it goes and cut
// to the terminal's width, short of its last cell: nothing it writes may scroll.
void PlacedNotice(State& s, Out& out, const char* text, std::size_t length) {
  int rows = s.terminal->rows < kRows ? s.terminal->rows : kRows;
  int row = 1;
  int column = 1;
  Emit(out, s.terminal->to[1][1]);
  for (std::size_t i = 0; i < length && Room(out); ++i) {
    if (text[i] == '\n') {
      if (++row > rows) return;
      column = 1;
      Emit(out, s.terminal->to[row][1]);
    } else if (column++ < s.terminal->columns) {
      Emit(out, &text[i], 1);
    }
  }
}

void Notice(State& s, Out& out, const char* text, std::size_t length) {
  Reset(s, out);
  if (s.terminal->clear.length == 0) {
    PlacedNotice(s, out, text, length);
  } else {
    Emit(out, s.terminal->clear);
    for (std::size_t i = 0; i < length && Room(out); ++i) {
      if (text[i] == '\n') {
        Emit(out, s.terminal->carriageReturn);
        Emit(out, s.terminal->newline);
      } else {
        Emit(out, &text[i], 1);
      }
    }
  }
  Forget(s);
  s.noticeShown = true;
}

// Whether a cell shows nothing: a space on the terminal's own background or the screen's
// black.
bool Empty(const State& s, Look look) {
  if (look == kUnknownLook || (look & 0xFF) != ' ') return false;
  const Style& style = StyleOf(s, look);
  return style.bg <= 0 && !style.reverse;
}

// The last of the rows shown with anything on it; 0 for none. Where the picture is not
// known, the last row shown.
int LowestDrawnRow(const State& s) {
  if (!s.known) return s.rows;
  for (int row = s.rows; row > 0; --row)
    for (int column = 1; column <= kColumns; ++column)
      if (!Empty(s, s.shown[row - 1][column - 1])) return row;
  return 0;
}

void Finish(State& s, Out& out) {
  if (!(s.pen == kPlain)) {
    Emit(out, s.terminal->plain);
    if (s.pen.fg >= 0 || s.pen.bg >= 0) Emit(out, s.terminal->orig);
    s.pen = kPlain;
    if (s.charset == Charset::kAlternate) s.charset = Charset::kUnknown;
  }
  SetCharset(s, out, false);
  if (s.noticeShown) {
    Emit(out, s.terminal->carriageReturn);
  } else {
    int below = LowestDrawnRow(s) + 1;
    if (below <= s.rows) {
      // Room below the screen already: the cursor goes there, and nothing scrolls.
      Move(s, out, below, 1);
      s.placed = false;
      return;
    }
    Move(s, out, s.rows, 1);
  }
  Emit(out, s.terminal->newline);
  s.placed = false;
}

}  // namespace painter
