#include "tests/support/floor.hpp"

#include <algorithm>
#include <string>

#include "diag/scan_layout.hpp"

namespace support {

namespace {

// The scan screen's parts, in the order the program draws them in a cycle: the "Now:" line
// in the menu column first, then the left table and the right one. Columns from 0 here.
constexpr int kMenu = kestrawl::kMenuColumn - 1;
constexpr int kRight = kestrawl::kRightColumn - 1;

int Region(int column) {
  return column >= kMenu ? 0 : column < kRight ? 1 : 2;
}

std::size_t Digits(int n) {
  return std::to_string(n).size();
}

// ESC [ n X, with n left out when it is 1.
std::size_t Relative(int n) {
  return n == 1 ? 3 : 3 + Digits(n);
}

std::size_t Absolute(int row, int column) {
  if (row == 0 && column == 0) return 3;            // ESC [ H
  if (column == 0) return 3 + Digits(row + 1);      // ESC [ r H
  return 4 + Digits(row + 1) + Digits(column + 1);  // ESC [ r ; c H
}

struct Pen {
  int row;
  int column;
  Attrs attrs;
  bool graphics;
};

std::string Params(const Attrs& a) {
  std::string p;
  auto add = [&p](const std::string& code) { p += (p.empty() ? "" : ";") + code; };
  if (a.flags & kBold) add("1");
  if (a.flags & kDim) add("2");
  if (a.flags & kUnderline) add("4");
  if (a.flags & kBlink) add("5");
  if (a.flags & kReverse) add("7");
  auto colour = [&add](int c, int base, int bright, const char* extended) {
    if (c < 0) return;
    if (c < 8)
      add(std::to_string(base + c));
    else if (c < 16)
      add(std::to_string(bright + c - 8));
    else
      add(std::string(extended) + std::to_string(c));
  };
  colour(a.fg, 30, 90, "38;5;");
  colour(a.bg, 40, 100, "48;5;");
  return p;
}

// The shorter of a reset followed by the wanted attributes and a change of only what
// differs.
std::size_t SgrBytes(const Attrs& from, const Attrs& to) {
  if (from == to) return 0;
  std::string target = Params(to);
  std::size_t reset = 3 + (target.empty() ? 0 : 2 + target.size());
  std::string p;
  auto add = [&p](const std::string& code) { p += (p.empty() ? "" : ";") + code; };
  struct Flag {
    std::uint8_t bit;
    const char* on;
    const char* off;
  };
  for (Flag f : {Flag{kBold, "1", "22"}, Flag{kDim, "2", "22"}, Flag{kUnderline, "4", "24"},
                 Flag{kBlink, "5", "25"}, Flag{kReverse, "7", "27"}}) {
    bool was = from.flags & f.bit, is = to.flags & f.bit;
    if (was != is) add(is ? f.on : f.off);
  }
  Attrs fgOnly{to.fg, -1, 0}, bgOnly{-1, to.bg, 0};
  if (from.fg != to.fg) add(to.fg < 0 ? "39" : Params(fgOnly));
  if (from.bg != to.bg) add(to.bg < 0 ? "49" : Params(bgOnly));
  return std::min(reset, 3 + p.size());
}

class Planner {
 public:
  Planner(const Screen& to, const Moves& moves, const Pen& pen)
      : to_(to), moves_(moves), pen_(pen) {}

  std::size_t Run(int row, int first, int last) {
    std::size_t bytes = Move(row, first);
    for (int c = first; c <= last; ++c) bytes += Write(to_.At(row, c));
    pen_.row = row;
    pen_.column = std::min(last + 1, kScreenColumns - 1);
    return bytes;
  }

 private:
  std::size_t Write(const Cell& cell) {
    std::size_t bytes = SgrBytes(pen_.attrs, cell.attrs);
    pen_.attrs = cell.attrs;
    if (cell.graphics != pen_.graphics) bytes += moves_.shiftOut ? 1 : 3;
    pen_.graphics = cell.graphics;
    return bytes + cell.bytes;
  }

  // Rewriting the cells from `from` up to `to` as they are to be: only in the pen and set
  // in use, which a rewrite must not change.
  std::size_t Rewrite(int row, int from, int to) const {
    std::size_t bytes = 0;
    for (int c = from; c < to; ++c) {
      const Cell& cell = to_.At(row, c);
      if (!(cell.attrs == pen_.attrs) || cell.graphics != pen_.graphics) return kNever;
      bytes += cell.bytes;
    }
    return bytes;
  }

  // Tabs to the stops on the way, then the rest by a rewrite or a relative move, or one
  // tab past and backspaces.
  std::size_t Tabs(int row, int from, int to) const {
    std::size_t best = kNever;
    std::size_t tabs = 0;
    for (int stop = (from / kTabStop + 1) * kTabStop; stop < kScreenColumns; stop += kTabStop) {
      ++tabs;
      if (stop > to) {
        best = std::min(best, tabs + static_cast<std::size_t>(stop - to));
        break;
      }
      std::size_t rest = stop == to ? 0 : std::min(Relative(to - stop), Rewrite(row, stop, to));
      best = std::min(best, tabs + rest);
    }
    return best;
  }

  std::size_t Across(int row, int from, int to, bool withReturn) const {
    if (from == to) return 0;
    std::size_t best = kNever;
    if (moves_.columnAbsolute) best = to == 0 ? 3 : 3 + Digits(to + 1);
    if (to > from) best = std::min({best, Relative(to - from), Rewrite(row, from, to)});
    if (to > from && moves_.tabs) best = std::min(best, Tabs(row, from, to));
    if (to < from)
      best = std::min({best, static_cast<std::size_t>(from - to), Relative(from - to)});
    if (withReturn) best = std::min(best, 1 + Across(row, 0, to, false));
    return best;
  }

  std::size_t Down(int from, int to) const {
    if (from == to) return 0;
    std::size_t best = moves_.rowAbsolute ? (to == 0 ? 3 : 3 + Digits(to + 1)) : kNever;
    if (to > from)
      return std::min({best, static_cast<std::size_t>(to - from), Relative(to - from)});
    return std::min(best, Relative(from - to));
  }

  std::size_t Move(int row, int column) const {
    return std::min(Absolute(row, column),
                    Down(pen_.row, row) + Across(row, pen_.column, column, true));
  }

  static constexpr std::size_t kNever = 1u << 30;
  static constexpr int kTabStop = 8;
  const Screen& to_;
  const Moves& moves_;
  Pen pen_;
};

}  // namespace

std::size_t FloorBytes(const Screen& from, const Screen& to, const Moves& moves) {
  Planner planner(to, moves, {from.row, from.column, from.attrs, from.InGraphics()});
  std::size_t bytes = 0;
  for (int region = 0; region < 3; ++region) {
    for (int r = 0; r < kScreenRows; ++r) {
      int first = -1;
      for (int c = 0; c <= kScreenColumns; ++c) {
        bool changed = c < kScreenColumns && Region(c) == region && !(from.At(r, c) == to.At(r, c));
        if (changed && first < 0) first = c;
        if (!changed && first >= 0) {
          bytes += planner.Run(r, first, c - 1);
          first = -1;
        }
      }
    }
  }
  return bytes;
}

}  // namespace support
