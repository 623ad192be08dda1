#include "tests/support/term_screen.hpp"

#include <algorithm>
#include <vector>

namespace support {

namespace {

// The line-drawing set's characters for ` to ~, as Unicode.
constexpr char32_t kGraphics[31] = {
    U'◆', U'▒', U'␉', U'␌', U'␍', U'␊', U'°', U'±', U'␤', U'␋', U'┘', U'┐', U'┌', U'└', U'┼', U'⎺',
    U'⎻', U'─', U'⎼', U'⎽', U'├', U'┤', U'┴', U'┬', U'│', U'≤', U'≥', U'π', U'≠', U'£', U'·'};

void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out.push_back(static_cast<char>(u));
  } else if (u < 0x800) {
    out.push_back(static_cast<char>(0xC0 | u >> 6));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else if (u < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | u >> 12));
    out.push_back(static_cast<char>(0x80 | (u >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | u >> 18));
    out.push_back(static_cast<char>(0x80 | (u >> 12 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u >> 6 & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
  }
}

std::vector<int> Numbers(const std::string& params) {
  std::vector<int> numbers;
  int value = -1;
  for (char c : params) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
    } else if (c == ';' || c == ':') {
      numbers.push_back(value);
      value = -1;
    }
  }
  numbers.push_back(value);
  return numbers;
}

}  // namespace

std::string Screen::Text(int r, int from, int count) const {
  std::string text;
  int end = std::min(kScreenColumns, from + count);
  for (int c = from; c < end; ++c) AppendUtf8(text, At(r, c).glyph);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

Terminal::Terminal(int height, int width, bool wrapsAtOnce)
    : rows_(height), columns_(width), wrapsAtOnce_(wrapsAtOnce), bottom_(height - 1) {}

bool Terminal::Holds(std::string_view text) const {
  for (int r = 0; r < rows_; ++r)
    if (Shown().Text(r).find(text) != std::string::npos) return true;
  return false;
}

void Terminal::Feed(std::string_view bytes) {
  for (char b : bytes) Byte(static_cast<unsigned char>(b));
}

void Terminal::Byte(unsigned char b) {
  switch (state_) {
    case State::kText:
      if (b == 0x1B) {
        state_ = State::kEscape;
        utf8Left_ = 0;
      } else if (b < 0x20 || b == 0x7F) {
        Control(b);
      } else {
        Text(b);
      }
      return;
    case State::kEscape:
      Escape(b);
      return;
    case State::kEscapeIntermediate: {
      // ESC ( 0 and ESC ) 0 designate the line-drawing set; any other final, ASCII.
      bool graphics = b == '0';
      if (intermediate_ == '(') S().g0Graphics = graphics;
      if (intermediate_ == ')') S().g1Graphics = graphics;
      if (intermediate_ == '(' || intermediate_ == ')') {
        alt_.g0Graphics = main_.g0Graphics = S().g0Graphics;
        alt_.g1Graphics = main_.g1Graphics = S().g1Graphics;
      }
      state_ = State::kText;
      return;
    }
    case State::kCsi:
      if (b >= 0x40 && b <= 0x7E) {
        Csi(static_cast<char>(b));
        state_ = State::kText;
      } else if (b == 0x1B) {
        state_ = State::kEscape;  // cancelled
      } else if (b >= 0x20) {
        params_.push_back(static_cast<char>(b));
      } else {
        Control(b);  // a control character inside a sequence still acts
      }
      return;
    case State::kString:
      if (b == 0x07) state_ = State::kText;
      if (b == 0x1B) state_ = State::kStringEscape;
      return;
    case State::kStringEscape:
      state_ = b == '\\' ? State::kText : State::kString;
      return;
  }
}

void Terminal::Text(unsigned char b) {
  if (b < 0x80) {
    utf8Left_ = 0;
    if (S().InGraphics() && b >= 0x60 && b <= 0x7E) {
      Put(kGraphics[b - 0x60], 1, true);
    } else {
      Put(b, 1, false);
    }
    return;
  }
  if (b >= 0xC0) {
    utf8Left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    utf8_ = b & (0x3F >> utf8Left_);
    utf8Bytes_ = 1;
    return;
  }
  if (utf8Left_ == 0) {
    ++unknown_;  // a stray continuation byte
    return;
  }
  utf8_ = utf8_ << 6 | (b & 0x3F);
  ++utf8Bytes_;
  if (--utf8Left_ == 0) Put(utf8_, utf8Bytes_, false);
}

void Terminal::Put(char32_t glyph, int bytes, bool graphics) {
  Screen& s = S();
  if (s.wrapPending) {
    s.wrapPending = false;
    s.column = 0;
    LineFeed();
  }
  drawnAlternate_ = alternate_;
  Cell& cell = s.At(s.row, s.column);
  cell.glyph = glyph;
  cell.attrs = s.attrs;
  cell.bytes = static_cast<std::uint8_t>(bytes);
  cell.graphics = graphics;
  last_ = glyph;
  if (s.column < columns_ - 1) {
    ++s.column;
  } else if (wrapsAtOnce_) {
    s.column = 0;
    LineFeed();
  } else {
    s.wrapPending = true;
  }
}

void Terminal::LineFeed() {
  Screen& s = S();
  if (s.row == bottom_)
    Scroll(top_, bottom_, 1);
  else if (s.row < rows_ - 1)
    ++s.row;
}

void Terminal::Control(unsigned char b) {
  Screen& s = S();
  switch (b) {
    case '\r':
      s.column = 0;
      s.wrapPending = false;
      return;
    case '\n':
    case 0x0B:
    case 0x0C:
      s.wrapPending = false;
      LineFeed();
      return;
    case '\b':
      if (s.column > 0) --s.column;
      s.wrapPending = false;
      return;
    case '\t':
      s.column = std::min(columns_ - 1, (s.column / 8 + 1) * 8);
      return;
    case 0x0E:
      s.shifted = true;
      return;
    case 0x0F:
      s.shifted = false;
      return;
    case 0x07:
    case 0x00:
      return;
    default:
      ++unknown_;
  }
}

void Terminal::Escape(unsigned char b) {
  state_ = State::kText;
  Screen& s = S();
  switch (b) {
    case '[':
      params_.clear();
      state_ = State::kCsi;
      return;
    case ']':
    case 'P':
    case '_':
    case '^':
      state_ = State::kString;
      return;
    case '(':
    case ')':
    case '*':
    case '+':
      intermediate_ = static_cast<char>(b);
      state_ = State::kEscapeIntermediate;
      return;
    case '7':
      savedRow_ = s.row;
      savedColumn_ = s.column;
      savedAttrs_ = s.attrs;
      return;
    case '8':
      s.row = savedRow_;
      s.column = savedColumn_;
      s.attrs = savedAttrs_;
      s.wrapPending = false;
      return;
    case 'M':  // reverse index
      if (s.row == top_)
        Scroll(top_, bottom_, -1);
      else if (s.row > 0)
        --s.row;
      return;
    case 'D':
      LineFeed();
      return;
    case 'E':
      s.column = 0;
      LineFeed();
      return;
    case 'c':
      main_ = Screen{};
      alt_ = Screen{};
      alternate_ = false;
      return;
    case '=':
    case '>':
      return;  // keypad modes: nothing on the screen
    default:
      ++unknown_;
  }
}

int Terminal::Param(std::size_t i, int fallback) const {
  std::vector<int> numbers = Numbers(params_);
  return i < numbers.size() && numbers[i] > 0 ? numbers[i] : fallback;
}

void Terminal::Csi(char ending) {
  Screen& s = S();
  bool isPrivate = !params_.empty() && (params_[0] == '?' || params_[0] == '>' ||
                                        params_[0] == '=' || params_[0] == '<');
  if (isPrivate) {
    if (params_[0] == '?' && (ending == 'h' || ending == 'l'))
      Mode(ending == 'h');
    else if (ending != 'c' && ending != 'm' && ending != 'p' && ending != 'u' && ending != 'q')
      ++unknown_;
    return;
  }
  int n = Param(0, 1);
  auto clampRow = [this](int r) {
    outside_ += r < 0 || r >= rows_;
    return std::clamp(r, 0, rows_ - 1);
  };
  auto clampColumn = [this](int c) {
    outside_ += c < 0 || c >= columns_;
    return std::clamp(c, 0, columns_ - 1);
  };
  if (ending != 'm' && ending != 'b') s.wrapPending = false;
  switch (ending) {
    case 'H':
    case 'f':
      s.row = clampRow(Param(0, 1) - 1);
      s.column = clampColumn(Param(1, 1) - 1);
      return;
    case 'A':
      outside_ += s.row - n < 0;
      s.row = std::max(s.row >= top_ ? top_ : 0, s.row - n);
      return;
    case 'B':
    case 'e':
      outside_ += s.row + n >= rows_;
      s.row = std::min(s.row <= bottom_ ? bottom_ : rows_ - 1, s.row + n);
      return;
    case 'C':
    case 'a':
      s.column = clampColumn(s.column + n);
      return;
    case 'D':
      s.column = clampColumn(s.column - n);
      return;
    case 'G':
    case '`':
      s.column = clampColumn(n - 1);
      return;
    case 'd':
      s.row = clampRow(n - 1);
      return;
    case 'E':
      s.row = clampRow(s.row + n);
      s.column = 0;
      return;
    case 'F':
      s.row = clampRow(s.row - n);
      s.column = 0;
      return;
    case 'J':
      EraseInDisplay(Param(0, 0));
      return;
    case 'K':
      EraseInLine(Param(0, 0));
      return;
    case 'X':
      for (int c = s.column; c < std::min(columns_, s.column + n); ++c)
        s.At(s.row, c) = Cell{U' ', {s.attrs.fg, s.attrs.bg, 0}, 1, false};
      return;
    case 'P': {
      Cell* row = &s.At(s.row, 0);
      int k = std::min(n, columns_ - s.column);
      std::copy(row + s.column + k, row + columns_, row + s.column);
      std::fill(row + columns_ - k, row + columns_,
                Cell{U' ', {s.attrs.fg, s.attrs.bg, 0}, 1, false});
      return;
    }
    case '@': {
      Cell* row = &s.At(s.row, 0);
      int k = std::min(n, columns_ - s.column);
      std::copy_backward(row + s.column, row + columns_ - k, row + columns_);
      std::fill(row + s.column, row + s.column + k,
                Cell{U' ', {s.attrs.fg, s.attrs.bg, 0}, 1, false});
      return;
    }
    case 'L':
      if (s.row >= top_ && s.row <= bottom_) Scroll(s.row, bottom_, -n);
      return;
    case 'M':
      if (s.row >= top_ && s.row <= bottom_) Scroll(s.row, bottom_, n);
      return;
    case 'S':
      Scroll(top_, bottom_, n);
      return;
    case 'T':
      Scroll(top_, bottom_, -n);
      return;
    case 'b':  // repeat the last character
      for (int i = 0; i < n; ++i) Put(last_, 1, false);
      return;
    case 'm':
      Sgr();
      return;
    case 'r':
      top_ = clampRow(Param(0, 1) - 1);
      bottom_ = clampRow(Param(1, rows_) - 1);
      s.row = 0;
      s.column = 0;
      return;
    case 's':
      savedRow_ = s.row;
      savedColumn_ = s.column;
      return;
    case 'u':
      s.row = savedRow_;
      s.column = savedColumn_;
      return;
    case 'h':
    case 'l':
    case 'n':
    case 'c':
    case 't':
    case 'g':
    case 'q':
      return;  // modes, reports, window and tab settings: nothing drawn
    default:
      ++unknown_;
  }
}

void Terminal::Mode(bool set) {
  for (int mode : Numbers(params_.substr(1))) {
    if (mode != 1049 && mode != 1047 && mode != 47) continue;
    if (set == alternate_) continue;
    if (set) {
      savedRow_ = main_.row;
      savedColumn_ = main_.column;
      Screen fresh;
      fresh.attrs = main_.attrs;
      fresh.shifted = main_.shifted;
      fresh.g0Graphics = main_.g0Graphics;
      fresh.g1Graphics = main_.g1Graphics;
      fresh.row = main_.row;
      fresh.column = main_.column;
      alt_ = fresh;
    } else {
      leftAlternate_ = alt_;
      main_.attrs = alt_.attrs;
      main_.shifted = alt_.shifted;
      main_.row = savedRow_;
      main_.column = savedColumn_;
    }
    alternate_ = set;
  }
}

void Terminal::Sgr() {
  std::vector<int> p = Numbers(params_);
  Attrs& a = S().attrs;
  for (std::size_t i = 0; i < p.size(); ++i) {
    int v = p[i] < 0 ? 0 : p[i];
    if (v == 0) {
      a = Attrs{};
    } else if (v == 1) {
      a.flags |= kBold;
    } else if (v == 2) {
      a.flags |= kDim;
    } else if (v == 4) {
      a.flags |= kUnderline;
    } else if (v == 5) {
      a.flags |= kBlink;
    } else if (v == 7) {
      a.flags |= kReverse;
    } else if (v == 22) {
      a.flags &= static_cast<std::uint8_t>(~(kBold | kDim));
    } else if (v == 24) {
      a.flags &= static_cast<std::uint8_t>(~kUnderline);
    } else if (v == 25) {
      a.flags &= static_cast<std::uint8_t>(~kBlink);
    } else if (v == 27) {
      a.flags &= static_cast<std::uint8_t>(~kReverse);
    } else if (v >= 30 && v <= 37) {
      a.fg = static_cast<std::int16_t>(v - 30);
    } else if (v == 39) {
      a.fg = -1;
    } else if (v >= 40 && v <= 47) {
      a.bg = static_cast<std::int16_t>(v - 40);
    } else if (v == 49) {
      a.bg = -1;
    } else if (v >= 90 && v <= 97) {
      a.fg = static_cast<std::int16_t>(v - 90 + 8);
    } else if (v >= 100 && v <= 107) {
      a.bg = static_cast<std::int16_t>(v - 100 + 8);
    } else if ((v == 38 || v == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (v == 38 ? a.fg : a.bg) = static_cast<std::int16_t>(p[i + 2]);
      i += 2;
    } else if (v == 10 || v == 11) {
      S().shifted = v == 11;  // the Linux console's own shift to its graphics set
    } else {
      ++unknown_;
    }
  }
}

void Terminal::EraseInDisplay(int how) {
  Screen& s = S();
  Cell blank{U' ', {s.attrs.fg, s.attrs.bg, 0}, 1, false};
  std::size_t at = static_cast<std::size_t>(s.row * kScreenColumns + s.column);
  if (how == 2 || how == 3 || (how == 0 && at == 0)) s.scrolled = 0;
  if (how == 0) std::fill(s.cells.begin() + static_cast<long>(at), s.cells.end(), blank);
  if (how == 1) std::fill(s.cells.begin(), s.cells.begin() + static_cast<long>(at) + 1, blank);
  if (how == 2 || how == 3) s.cells.fill(blank);
}

void Terminal::EraseInLine(int how) {
  Screen& s = S();
  Cell blank{U' ', {s.attrs.fg, s.attrs.bg, 0}, 1, false};
  int from = how == 0 ? s.column : 0;
  int to = how == 1 ? s.column + 1 : columns_;
  for (int c = from; c < to; ++c) s.At(s.row, c) = blank;
}

void Terminal::Scroll(int top, int bottom, int count) {
  Screen& s = S();
  Cell blank{U' ', {s.attrs.fg, s.attrs.bg, 0}, 1, false};
  int height = bottom - top + 1;
  if (height <= 0) return;
  int k = std::min(std::abs(count), height);
  if (count > 0 && top == 0 && bottom == rows_ - 1) s.scrolled += k;
  auto row = [&s](int r) { return s.cells.begin() + r * kScreenColumns; };
  if (count > 0) {
    std::copy(row(top + k), row(bottom + 1), row(top));
    std::fill(row(bottom + 1 - k), row(bottom + 1), blank);
  } else {
    std::copy_backward(row(top), row(bottom + 1 - k), row(bottom + 1));
    std::fill(row(top), row(top + k), blank);
  }
}

}  // namespace support
