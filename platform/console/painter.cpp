/*
 * Brings a terminal into line with the console's grid while sending few bytes. `shown` records
 * what each terminal cell holds; Paint compares the due rows with it and draws the cells that
 * differ, and Move picks the cheapest way it knows to reach each one. The pen, charset and cursor
 * variables mirror the terminal's own state, so code that emits a string must keep them true. Use
 * comes first; then Note adds changed rows, Paint is repeated with an emptied buffer until it
 * returns true, and PlaceCursor follows.
 */
#include "platform/console/painter.hpp"

#include <cstring>

namespace painter {

namespace {

constexpr int kRows = console::kRows;
constexpr int kColumns = console::kColumns;
// Small enough that Move can add a vertical and a horizontal cost of this size without
// overflowing. NextStop also returns it as a column beyond the screen, which ends the search for
// tab stops.
constexpr int kNever = 1 << 20;  // the cost of a way the terminal lacks
// The most one cell can take: a move, a change of every colour and attribute, the charset
// and the character.
constexpr std::size_t kCellRoom = 12 * String::kMost;
constexpr Style kPlain{-1, -1, false, false};
constexpr std::uint64_t kAllRows = ~std::uint64_t{0} >> (64 - kRows);

// kUnknown equals neither charset that can be asked for, so the next SetCharset sends its string
// in either case.
enum class Charset : std::uint8_t { kNormal, kAlternate, kUnknown };

// How a cell looks: its character and its style, as one number.
using Look = std::uint32_t;
// A look no cell has: where the terminal cannot clear, every cell is drawn.
constexpr Look kUnknownLook = ~Look{0};

const Terminal* terminal = nullptr;
Look shown[kRows][kColumns];
bool known = false;        // false: the terminal's picture is not ours
bool noticeShown = false;  // a notice stands where the console would
bool placed = false;       // the cursor's position is known (not waiting to wrap)
int cursorRow = 1;
int cursorColumn = 1;
Style pen = kPlain;
Charset charset = Charset::kNormal;
std::uint64_t due = kAllRows;

// The character fills the low byte and the style's index the bits above it: 'A' (0x41) in style 3
// is 0x341. Colours that map to the same style give equal looks, so a change between them draws
// nothing.
Look LookOf(const console::Cell& cell) {
  return static_cast<Look>(cell.ch | terminal->styleOf[cell.fg][cell.bg] << 8u);
}

Look ClearedLook() {
  return static_cast<Look>(' ' | terminal->styleOf[kCleared][kCleared] << 8);
}

const Glyph& GlyphOf(Look look) {
  return terminal->glyph[look & 0xFF];
}

const Style& StyleOf(Look look) {
  return terminal->styles[look >> 8];
}

// Copies without testing the capacity, so the space must be there beforehand; Paint and
// PlaceCursor ask Room for it.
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
int RewriteCost(int row, int from, int to) {
  if (charset == Charset::kUnknown) return kNever;
  int cost = 0;
  for (int column = from; column < to; ++column) {
    // Read from what the terminal shows, not from the console's newer cell: a move must leave the
    // picture and `shown` as they are.
    Look look = shown[row - 1][column - 1];
    if (look == kUnknownLook) return kNever;
    const Glyph& glyph = GlyphOf(look);
    if (!(StyleOf(look) == pen) || glyph.alternate != (charset == Charset::kAlternate))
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

Rest RightCost(int row, int from, int to) {
  int n = to - from;
  if (n == 0) return {0, Way::kStay};
  Rest best{Cost(terminal->rightBy[n]), Way::kBy};
  int repeat = Repeated(terminal->right, n);
  if (repeat < best.cost) best = {repeat, Way::kRepeat};
  int rewrite = RewriteCost(row, from, to);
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

int NextStop(int column) {
  for (int c = column + 1; c <= kColumns; ++c)
    if (terminal->tabStop[c]) return c;
  return kNever;
}

// Tries the route without tabs, then one tab, two tabs and so on up to the last stop not beyond
// `to`, each with its cheapest rest. From column 1 to 18 with stops at 9 and 17, a one-byte tab
// and a one-byte glyph to rewrite in column 17, two tabs and that glyph cost 3.
Forward ForwardCost(int row, int from, int to) {
  Rest rest = RightCost(row, from, to);
  Forward best{rest.cost, 0, from, rest};
  if (terminal->tab.length == 0) return best;
  int tabs = 0;
  for (int stop = NextStop(from); stop <= to; stop = NextStop(stop)) {
    ++tabs;
    Rest after = RightCost(row, stop, to);
    int cost = tabs * terminal->tab.length + after.cost;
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

// A relative move to the right comes back as kForward even when it uses no tabs, so kBy and
// kRepeat in the result mean leftwards. GoAcross relies on this.
Across AcrossCost(int row, int from, int to) {
  if (from == to) return {0, Way::kStay, {}};
  Across best{Cost(terminal->toColumn[to]), Way::kAbsolute, {}};
  if (to > from) {
    Forward forward = ForwardCost(row, from, to);
    if (forward.cost < best.cost) best = {forward.cost, Way::kForward, forward};
    return best;
  }
  int n = from - to;
  int by = Cost(terminal->leftBy[n]);
  if (by < best.cost) best = {by, Way::kBy, {}};
  int repeat = Repeated(terminal->left, n);
  if (repeat < best.cost) best = {repeat, Way::kRepeat, {}};
  if (terminal->carriageReturn.length > 0) {
    Forward forward = ForwardCost(row, 1, to);
    int back = terminal->carriageReturn.length + forward.cost;
    if (back < best.cost) best = {back, Way::kBack, forward};
  }
  return best;
}

struct Vertical {
  int cost;
  Way way;
};

Vertical VerticalCost(int from, int to) {
  if (from == to) return {0, Way::kStay};
  Vertical best{Cost(terminal->toRow[to]), Way::kAbsolute};
  int n = to > from ? to - from : from - to;
  const String& by = to > from ? terminal->downBy[n] : terminal->upBy[n];
  const String& step = to > from ? terminal->down : terminal->up;
  if (Cost(by) < best.cost) best = {Cost(by), Way::kBy};
  if (Repeated(step, n) < best.cost) best = {Repeated(step, n), Way::kRepeat};
  return best;
}

// ---- Writing ----

void SetPen(Out& out, const Style& to) {
  if (pen == to) return;
  // Bold and reverse are ended here by resetting everything; the colours and the attribute that
  // stays are then sent again below. The reset may also end the alternate charset, which is why
  // that becomes unknown.
  if ((pen.bold && !to.bold) || (pen.reverse && !to.reverse)) {
    Emit(out, terminal->plain);
    pen = kPlain;
    if (charset == Charset::kAlternate) charset = Charset::kUnknown;
  }
  if (to.fg != pen.fg || to.bg != pen.bg) {
    // Entry 0 of each colour table is the terminal's own colour. Where it is missing, `orig`
    // restores both colours at once, so the other must be sent again: going from foreground 4 on
    // background 1 to -1 on 1 without foreground[0] sends `orig`, then background[2].
    bool ownFg = to.fg < 0 && pen.fg >= 0 && terminal->foreground[0].length == 0;
    bool ownBg = to.bg < 0 && pen.bg >= 0 && terminal->background[0].length == 0;
    if (ownFg || ownBg) {
      Emit(out, terminal->orig);
      pen.fg = pen.bg = -1;
    }
    if (to.fg != pen.fg) Emit(out, terminal->foreground[to.fg + 1]);
    if (to.bg != pen.bg) Emit(out, terminal->background[to.bg + 1]);
  }
  if (to.bold && !pen.bold) Emit(out, terminal->bold);
  if (to.reverse && !pen.reverse) Emit(out, terminal->reverse);
  pen = to;
}

void SetCharset(Out& out, bool alternate) {
  Charset want = alternate ? Charset::kAlternate : Charset::kNormal;
  if (charset == want) return;
  Emit(out, alternate ? terminal->alternateOn : terminal->alternateOff);
  charset = want;
}

void Repeat(Out& out, const String& step, int times) {
  for (int i = 0; i < times; ++i) Emit(out, step);
}

void Rewrite(Out& out, int row, int from, int to) {
  for (int column = from; column < to; ++column) {
    const Glyph& glyph = GlyphOf(shown[row - 1][column - 1]);
    Emit(out, glyph.bytes, glyph.length);
  }
}

void GoRight(Out& out, int row, const Forward& forward, int to) {
  Repeat(out, terminal->tab, forward.tabs);
  int n = to - forward.from;
  switch (forward.rest.way) {
    case Way::kBy:
      Emit(out, terminal->rightBy[n]);
      break;
    case Way::kRepeat:
      Repeat(out, terminal->right, n);
      break;
    case Way::kRewrite:
      Rewrite(out, row, forward.from, to);
      break;
    default:
      break;
  }
}

void GoAcross(Out& out, int row, const Across& across, int to) {
  // cursorColumn is still the column before the move, since Move updates it last. The leftward
  // ways are the ones that use n.
  int n = cursorColumn - to;
  switch (across.way) {
    case Way::kAbsolute:
      Emit(out, terminal->toColumn[to]);
      break;
    case Way::kForward:
      GoRight(out, row, across.forward, to);
      break;
    case Way::kBy:
      Emit(out, terminal->leftBy[n]);
      break;
    case Way::kRepeat:
      Repeat(out, terminal->left, n);
      break;
    case Way::kBack:
      Emit(out, terminal->carriageReturn);
      GoRight(out, row, across.forward, to);
      break;
    default:
      break;
  }
}

void GoVertical(Out& out, const Vertical& vertical, int to) {
  int n = to > cursorRow ? to - cursorRow : cursorRow - to;
  switch (vertical.way) {
    case Way::kAbsolute:
      Emit(out, terminal->toRow[to]);
      break;
    case Way::kBy:
      Emit(out, to > cursorRow ? terminal->downBy[n] : terminal->upBy[n]);
      break;
    case Way::kRepeat:
      Repeat(out, to > cursorRow ? terminal->down : terminal->up, n);
      break;
    default:
      break;
  }
}

void Move(Out& out, int row, int column) {
  if (placed && cursorRow == row && cursorColumn == column) return;
  // Comes before the costs are worked out, because RewriteCost compares cells with the pen in
  // force.
  if (!terminal->movesInStyle && !(pen == kPlain)) SetPen(out, kPlain);
  int absolute = Cost(terminal->to[row][column]);
  // Relative moves need a known starting point; without one, the absolute move is the one left.
  if (placed) {
    Vertical vertical = VerticalCost(cursorRow, row);
    Across across = AcrossCost(row, cursorColumn, column);
    if (vertical.cost + across.cost < absolute) {
      // The vertical part goes first: the horizontal cost was worked out from the cells of the
      // target row, which a rewrite sends again.
      GoVertical(out, vertical, row);
      GoAcross(out, row, across, column);
      cursorRow = row;
      cursorColumn = column;
      return;
    }
  }
  Emit(out, terminal->to[row][column]);
  placed = true;
  cursorRow = row;
  cursorColumn = column;
}

void Draw(Out& out, int row, int column, Look look) {
  // The order matters: Move may set the pen to plain, and SetPen may make the charset unknown, so
  // each is followed by the step that puts this right before the glyph is sent.
  Move(out, row, column);
  SetPen(out, StyleOf(look));
  const Glyph& glyph = GlyphOf(look);
  SetCharset(out, glyph.alternate);
  Emit(out, glyph.bytes, glyph.length);
  shown[row - 1][column - 1] = look;
  // At the terminal's last column the cursor waits to wrap, where terminals differ.
  if (column == terminal->columns)
    placed = false;
  else
    cursorColumn = column + 1;
}

// A terminal that wraps at once would scroll on its last cell.
bool Unwritable(int row, int column) {
  return row == terminal->rows && column == terminal->columns && terminal->autoMargins &&
         !terminal->eatsNewline;
}

// Sends the plain string even if the pen is already plain, as the terminal may not be in the state
// recorded here.
void Reset(Out& out) {
  Emit(out, terminal->plain);
  pen = kPlain;
  if (charset != Charset::kNormal) Emit(out, terminal->alternateOff);
  charset = Charset::kNormal;
}

void Clear(Out& out) {
  Reset(out);
  Emit(out, terminal->clear);
  // Without a clear string nothing is known of the cells, so each gets a look that matches none
  // and will be drawn. The cursor is then not home either, and `placed` stays false to force an
  // absolute move.
  Look cleared = terminal->clear.length > 0 ? ClearedLook() : kUnknownLook;
  for (auto& line : shown)
    for (Look& look : line) look = cleared;
  known = true;
  noticeShown = false;
  placed = terminal->clear.length > 0;
  cursorRow = cursorColumn = 1;
  due = kAllRows;
}

bool Room(const Out& out) {
  return out.capacity - out.length >= kCellRoom;
}

}  // namespace

// Keeps a pointer to `t`, which must outlive the painting.
void Use(const Terminal& t) {
  terminal = &t;
  pen = kPlain;
  charset = Charset::kNormal;
  Forget();
}

void Forget() {
  known = false;
  placed = false;
  due = kAllRows;
}

// Adds to the rows a cut-short Paint left over. Paint clears bits 0 to 49 only, so a higher bit
// would keep Due true.
void Note(std::uint64_t rows) {
  due |= rows;
}

bool Due() {
  return !known || due != 0;
}

// False means the buffer lacks room for one more cell. The unfinished row stays due, and the next
// call goes through it again from column 1, passing over the cells already drawn because `shown`
// matches them. A buffer smaller than kCellRoom would never get further.
bool Paint(Out& out) {
  if (!known) {
    if (!Room(out)) return false;
    Clear(out);
  }
  for (int row = 1; row <= kRows; ++row) {
    std::uint64_t bit = std::uint64_t{1} << (row - 1);
    if (!(due & bit)) continue;
    for (int column = 1; column <= kColumns; ++column) {
      Look look = LookOf(console::CellAt(column, row));
      if (shown[row - 1][column - 1] == look || Unwritable(row, column)) continue;
      if (!Room(out)) return false;
      Draw(out, row, column, look);
    }
    due &= ~bit;
  }
  return true;
}

void PlaceCursor(Out& out) {
  if (!known || !Room(out)) return;
  Move(out, console::CursorRow(), console::CursorColumn());
}

void Notice(Out& out, const char* text, std::size_t length) {
  Reset(out);
  Emit(out, terminal->clear);
  for (std::size_t i = 0; i < length && Room(out); ++i) {
    if (text[i] == '\n') {
      // The carriage return makes each line start at the first column even where a newline moves
      // straight down.
      Emit(out, terminal->carriageReturn);
      Emit(out, terminal->newline);
    } else {
      Emit(out, &text[i], 1);
    }
  }
  // The notice has replaced the picture, so the next Paint must start with a clear.
  Forget();
  noticeShown = true;
}

// Leaves the terminal in its own colours and normal charset with the cursor on a fresh line. Room
// is not tested, so the caller must provide the space.
void Finish(Out& out) {
  if (!(pen == kPlain)) {
    Emit(out, terminal->plain);
    // Tested before `pen` is overwritten, while it still tells whether colours were in use.
    if (pen.fg >= 0 || pen.bg >= 0) Emit(out, terminal->orig);
    pen = kPlain;
    if (charset == Charset::kAlternate) charset = Charset::kUnknown;
  }
  SetCharset(out, false);
  // After a notice the cursor stands at the end of its text and moves on from there; otherwise it
  // first goes to the console's last row, so that what follows does not overwrite the picture.
  if (noticeShown) {
    Emit(out, terminal->carriageReturn);
  } else {
    Move(out, kRows, 1);
  }
  Emit(out, terminal->newline);
  placed = false;
}

}  // namespace painter
