// The painter against the tests' terminal model (tests/support/), given ANSI strings:
// whatever the console holds, the terminal ends up showing it, cell for
// cell, in as few bytes as the choices below say.
#include "console/painter.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "console/console.hpp"
#include "console/cp437.hpp"
#include "platform/keyboard.hpp"
#include "tests/support/term_screen.hpp"

// The console's line input is not used here; its keyboard answers Enter.
namespace keyboard {
int getch() {
  return '\r';
}
}  // namespace keyboard

namespace {

using painter::String;
using painter::Style;

constexpr int kRows = console::kRows;
constexpr int kColumns = console::kColumns;

String S(const char* text) {
  String s{};
  for (; *text != '\0'; ++text) s.bytes[s.length++] = *text;
  return s;
}

String F(const char* format, int a, int b = 0) {
  char text[String::kMost + 1];
  std::snprintf(text, sizeof text, format, a, b);
  return S(text);
}

// An xterm-like terminal, 80 x 50, with tabs every eight columns; the PC's colours stand
// as they are (kNormal the terminal's own), and the plus-minus sign comes from the
// alternate set.
painter::Terminal Ansi() {
  painter::Terminal t{};
  t.columns = kColumns;
  t.rows = kRows;
  t.autoMargins = t.eatsNewline = t.movesInStyle = true;
  t.clear = S("\033[H\033[2J");
  t.carriageReturn = S("\r");
  t.newline = S("\n");
  t.down = S("\n");
  t.up = S("\033[A");
  t.left = S("\b");
  t.right = S("\033[C");
  t.tab = S("\t");
  for (int n = 1; n <= kRows; ++n) {
    t.downBy[n] = F("\033[%dB", n);
    t.upBy[n] = F("\033[%dA", n);
    t.toRow[n] = F("\033[%dd", n);
  }
  for (int n = 1; n <= kColumns; ++n) {
    t.leftBy[n] = F("\033[%dD", n);
    t.rightBy[n] = F("\033[%dC", n);
    t.toColumn[n] = F("\033[%dG", n);
    t.tabStop[n] = n % 8 == 1 && n > 1;
  }
  for (int r = 1; r <= kRows; ++r)
    for (int c = 1; c <= kColumns; ++c) t.to[r][c] = F("\033[%d;%dH", r, c);
  t.plain = S("\033[m");
  t.orig = S("\033[39;49m");
  t.bold = S("\033[1m");
  t.reverse = S("\033[7m");
  t.alternateOn = S("\016");
  t.alternateOff = S("\017");
  t.foreground[0] = S("\033[39m");
  t.background[0] = S("\033[49m");
  for (int c = 0; c < 16; ++c) {
    t.foreground[c + 1] = F("\033[38;5;%dm", c);
    t.background[c + 1] = F("\033[48;5;%dm", c);
  }
  t.styleCount = 0;
  for (int fg = 0; fg < painter::kColourIndexes; ++fg) {
    for (int bg = 0; bg < painter::kColourIndexes; ++bg) {
      auto colour = [](int c) { return static_cast<std::int16_t>(c >= console::kNormal ? -1 : c); };
      Style style{colour(fg), colour(bg), false, false};
      int index = 0;
      while (index < t.styleCount && !(t.styles[index] == style)) ++index;
      if (index == t.styleCount) t.styles[t.styleCount++] = style;
      t.styleOf[fg][bg] = static_cast<std::uint16_t>(index);
    }
  }
  for (int code = 0; code < 256; ++code)
    t.glyph[code] =
        painter::Glyph{{static_cast<char>(code >= 0x20 && code < 0x7F ? code : '?')}, 1, false};
  t.glyph[0xF1] = painter::Glyph{{'g'}, 1, true};
  return t;
}

// What the terminal shows in a cell: its character, its colours, and whether it came from
// the alternate set.
struct Shown {
  char32_t ch = U' ';
  int fg = -1;
  int bg = -1;
  bool alternate = false;
  friend bool operator==(const Shown&, const Shown&) = default;
};

// The terminal's set-up: G0 plain, G1 the line-drawing set that the shift above reaches.
constexpr char kCharsets[] = "\033(B\033)0";

class PainterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    terminal_ = Ansi();
    static console::Console screen;
    console::Use(screen);
    console::Reset();
    screen_.Feed(kCharsets);
  }

  // Carries out `bytes` on the tests' terminal, which must know every sequence and never be
  // sent off its screen.
  void Feed(const std::string& bytes) {
    screen_.Feed(bytes);
    EXPECT_EQ(screen_.unknown(), 0) << "a sequence the terminal does not know";
    EXPECT_EQ(screen_.outside(), 0) << "a move off the screen";
  }

  // One showing: what the console changed, painted and carried out.
  std::string Show(std::size_t room = sizeof buffer_) {
    painter::Note(state_, console::TakeChangedRows());
    painter::Out out{buffer_, 0, room};
    done_ = painter::Paint(state_, console::Cells(), out);
    std::string bytes(buffer_, out.length);
    Feed(bytes);
    return bytes;
  }

  Shown At(int column, int row) const {
    const support::Cell& cell = screen_.Shown().At(row - 1, column - 1);
    return Shown{cell.glyph, cell.attrs.fg, cell.attrs.bg, cell.graphics};
  }

  // A character from the alternate set is the line-drawing character that stands for it.
  Shown Expected(int column, int row) const {
    const console::Cell& cell = console::CellAt(column, row);
    const painter::Glyph& glyph = terminal_.glyph[cell.ch];
    const Style& style = terminal_.styles[terminal_.styleOf[cell.fg][cell.bg]];
    char32_t ch =
        glyph.alternate ? cp437::ToUnicode(cell.ch) : static_cast<unsigned char>(glyph.bytes[0]);
    return Shown{ch, style.fg, style.bg, glyph.alternate};
  }

  void ExpectSame() {
    for (int row = 1; row <= kRows; ++row)
      for (int column = 1; column <= kColumns; ++column)
        ASSERT_EQ(At(column, row), Expected(column, row))
            << "at column " << column << ", row " << row;
  }

  static void Put(int column, int row, const char* text, int fg = console::LIGHTGRAY,
                  int bg = console::BLACK) {
    console::textcolor(fg);
    console::textbackground(bg);
    console::gotoxy(column, row);
    console::cputs(text);
  }

  painter::Terminal terminal_;
  painter::State state_{terminal_};  // each test's own: it knows nothing of the terminal yet
  support::Terminal screen_;
  char buffer_[64 * 1024];
  bool done_ = false;
};

TEST_F(PainterTest, AnyChangesLeaveTheTerminalShowingTheConsole) {
  std::mt19937 random(7);
  Show();
  for (int round = 0; round < 40; ++round) {
    int changes = static_cast<int>(random() % 200);
    for (int i = 0; i < changes; ++i) {
      int row = 1 + static_cast<int>(random() % kRows);
      int column = 1 + static_cast<int>(random() % kColumns);
      if (row == kRows && column == kColumns) continue;  // cputs would scroll there
      char text[2] = {static_cast<char>(random() % 3 == 0 ? 0xF1 : 'A' + random() % 4), '\0'};
      int colours[] = {console::LIGHTGRAY, console::WHITE, console::YELLOW};
      Put(column, row, text, colours[random() % 3], random() % 4 == 0 ? console::BLUE : 0);
    }
    Show();
    ASSERT_TRUE(done_);
    ExpectSame();
  }
}

TEST_F(PainterTest, ASteadyScreenSendsNothing) {
  Put(1, 3, "00 A0 07 A007 0A00");
  Show();
  Put(1, 3, "00 A0 07 A007 0A00");  // written again, the same
  EXPECT_EQ(Show(), "");
  EXPECT_EQ(Show(), "");
}

// Each case starts from a screen of rows "00 A0 07 A007 0A00" on rows 3 and 4, light grey
// on black, the cursor just after the last cell drawn on row 4; then writes `text` at
// `column` of `row`; the bytes sent must be exactly `sent`.
struct Choice {
  const char* what;
  int column;
  int row;
  const char* text;
  const char* sent;
};

class PainterChoiceTest : public PainterTest, public ::testing::WithParamInterface<Choice> {};

TEST_P(PainterChoiceTest, TakesTheCheapestWay) {
  const Choice& choice = GetParam();
  Put(1, 3, "00 A0 07 A007 0A00");
  Put(1, 4, "00 A0 07 A007 0A00");
  Show();
  Put(19, 4, "");  // leaves the console's cursor; the terminal's is where the painting ended
  Put(choice.column, choice.row, choice.text);
  EXPECT_EQ(Show(), choice.sent) << choice.what;
  ExpectSame();
}

INSTANTIATE_TEST_SUITE_P(
    Gaps, PainterChoiceTest,
    ::testing::Values(
        // Two cells changed with two unchanged between: the two are written again, as the
        // colours already in force fit them.
        Choice{"a short gap rewritten", 4, 4, "B0 1", "\033[4GB0 1"},
        // Back to column 1, a tab to column 9 and its blank written again: three bytes
        // where any move of the cursor takes four or more.
        Choice{"a return and a tab", 10, 4, "B", "\r\t B"},
        Choice{"a row up and one back", 18, 3, "1", "\033[A\b1"},
        Choice{"back one", 18, 4, "1", "\b1"}, Choice{"far away", 60, 40, "X", "\033[40;60HX"},
        // Cleared cells are not in the colours in force: moved over, not rewritten.
        Choice{"over cells of other colours", 30, 4, "Z", "\033[30GZ"}));

TEST_F(PainterTest, ColoursAreSetOnlyWhenTheyChange) {
  Put(1, 3, "AB");
  Show();
  Put(5, 3, "C");  // same colours as before: none sent
  std::string again = Show();
  EXPECT_EQ(again.find("\033[38"), std::string::npos) << testing::PrintToString(again);
  Put(7, 3, "D", console::YELLOW);
  std::string sent = Show();
  EXPECT_NE(sent.find("\033[38;5;14m"), std::string::npos);
  EXPECT_EQ(sent.find("\033[48;5;"), std::string::npos) << "the background did not change";
  ExpectSame();
}

TEST_F(PainterTest, AnUpdateCutShortIsFinishedFromWhatTheTerminalShows) {
  for (int row = 3; row <= 50; ++row) Put(1, row, "00 A0 07 A007 0A00 and more text here");
  Show();
  for (int row = 3; row <= 50; ++row) Put(1, row, "11 B1 18 B118 1B11");
  Show(600);
  EXPECT_FALSE(done_);
  // The console goes on changing meanwhile; only its latest cells are sent.
  for (int row = 3; row <= 50; ++row) Put(1, row, "22 C2 29 C229 2C22");
  std::string rest = Show();
  EXPECT_TRUE(done_);
  EXPECT_EQ(rest.find("B1"), std::string::npos) << "a stale cell was sent";
  ExpectSame();
}

TEST_F(PainterTest, FinishLeavesTheColoursAndACursorOnANewLineBelowTheScreen) {
  Put(1, 50, "47 40 F8 40F8 040F", console::YELLOW, console::BLUE);
  Put(5, 2, "\xF1", console::YELLOW, console::BLUE);  // the alternate set in force
  Show();
  painter::Out out{buffer_, 0, sizeof buffer_};
  painter::Finish(state_, out);
  Feed(std::string(buffer_, out.length));
  const support::Screen& shown = screen_.Shown();
  EXPECT_EQ(shown.attrs.fg, -1);
  EXPECT_EQ(shown.attrs.bg, -1);
  EXPECT_FALSE(shown.shifted);
  // The terminal is 50 rows: the new line scrolls the screen up by one.
  EXPECT_EQ(shown.row + 1, kRows);
  EXPECT_EQ(shown.column + 1, 1);
  EXPECT_EQ(At(1, kRows - 1).ch, U'4');
  EXPECT_EQ(At(1, kRows).ch, U' ');
}

// The compact screen on a terminal of its 24 rows: with its verdict row blank, the cursor
// goes to that row and nothing scrolls; with the row written, the new line scrolls it up.
TEST_F(PainterTest, FinishScrollsOnlyWhenTheLastRowShowsSomething) {
  for (bool lastRowWritten : {false, true}) {
    SCOPED_TRACE(lastRowWritten ? "last row written" : "last row blank");
    console::Reset();
    terminal_.rows = 24;
    state_ = painter::State(terminal_);
    state_.rows = 24;
    screen_ = support::Terminal(24, kColumns);
    screen_.Feed(kCharsets);
    Put(1, 23, "Now:+-5V", console::YELLOW, console::BLUE);
    // The screen's black background, cleared, is nothing to keep.
    Put(1, 24, lastRowWritten ? "card at 200: no findings" : "                ");
    Show();
    painter::Out out{buffer_, 0, sizeof buffer_};
    painter::Finish(state_, out);
    Feed(std::string(buffer_, out.length));
    const support::Screen& shown = screen_.Shown();
    EXPECT_EQ(shown.scrolled, lastRowWritten ? 1 : 0);
    EXPECT_EQ(shown.row + 1, 24);
    EXPECT_EQ(shown.column + 1, 1);
    EXPECT_EQ(At(1, lastRowWritten ? 22 : 23).ch, U'N');
  }
}

// A terminal without a clear string keeps what it showed before: every cell is drawn.
TEST_F(PainterTest, WithoutAClearEveryCellIsDrawn) {
  terminal_.clear = String{};
  Feed("\033[1;1Hleft over from the shell\033[30;5Hmore of it");
  Put(1, 3, "00 A0 07 A007 0A00");
  Show();
  EXPECT_TRUE(done_);
  ExpectSame();
}

TEST_F(PainterTest, TheLastCellIsLeftAloneWhereWritingItWouldScroll) {
  terminal_.eatsNewline = false;
  console::gotoxy(kColumns, kRows);
  console::print("X");
  std::string sent = Show();
  EXPECT_EQ(sent.find('X'), std::string::npos);
  EXPECT_TRUE(done_);
}

// A terminal that wraps as soon as its last cell is written (TERM=ansi) gets that cell all
// the same where it can insert a character: the last cell's character is written one to
// the left, and its neighbour inserted before it.
TEST_F(PainterTest, TheLastCellIsDrawnByInsertingWhereTheTerminalCan) {
  terminal_.eatsNewline = false;
  terminal_.insertCharacter = S("\033[@");
  screen_ = support::Terminal(kRows, kColumns, true);
  Feed(kCharsets);
  Put(1, 1, "top");
  console::gotoxy(kColumns - 1, kRows);
  console::print("YX");
  Show();
  EXPECT_TRUE(done_);
  EXPECT_EQ(screen_.Shown().scrolled, 0) << "the last cell scrolled the screen";
  ExpectSame();
  console::gotoxy(kColumns, kRows);
  console::print("Z");  // the last cell alone changes
  Show();
  EXPECT_EQ(screen_.Shown().scrolled, 0);
  ExpectSame();
}

// Without a clear string the notice is placed row by row: a cursor left on the last row
// must not make it scroll the screen.
TEST_F(PainterTest, ANoticeWithoutAClearNeverScrolls) {
  terminal_.clear = String{};
  Feed("\033[50;1Hthe shell's last line");
  const char text[] = "needs 80 x 50\nthe program goes on";
  painter::Out out{buffer_, 0, sizeof buffer_};
  painter::Notice(state_, out, text, sizeof text - 1);
  Feed(std::string(buffer_, out.length));
  EXPECT_EQ(screen_.Shown().scrolled, 0);
  EXPECT_EQ(screen_.Shown().Text(0), "needs 80 x 50");
  EXPECT_EQ(screen_.Shown().Text(1), "the program goes on");
  EXPECT_EQ(screen_.Shown().Text(49), "the shell's last line");
}

}  // namespace
