// The console model: where text lands, which colours it takes, and that the screen never
// scrolls under plain output.
#include "console/console.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/cp437.hpp"
#include "tests/fakes.hpp"

using console::Cell;
using fake::ScreenText;

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    console::textmode(console::C4350);
    console::clrscr();
  }
};

TEST_F(ConsoleTest, PlainLineFeedEndsTheLineAndCarriageReturnGoesBack) {
  console::gotoxy(70, 2);
  console::print("a: x\n");
  EXPECT_EQ(console::CursorColumn(), 1);
  EXPECT_EQ(console::CursorRow(), 3);
  console::gotoxy(10, 5);
  console::print("abc\rX");
  EXPECT_EQ(ScreenText(1, 5, 1), "X");
  EXPECT_EQ(ScreenText(10, 5, 3), "abc");
}

TEST_F(ConsoleTest, PlainOutputOnTheLastRowNeverScrolls) {
  console::gotoxy(1, 1);
  console::print("top");
  console::gotoxy(40, 50);
  console::print("05 12 34 3412 0341");
  EXPECT_EQ(ScreenText(40, 50, 18), "05 12 34 3412 0341");
  console::gotoxy(75, 50);
  console::print("0123456789\n\nmore");
  EXPECT_EQ(ScreenText(75, 50, 6), "012345");  // cut at the last cell
  EXPECT_EQ(ScreenText(1, 50, 4), "more");
  EXPECT_EQ(ScreenText(1, 1, 3), "top");
}

TEST_F(ConsoleTest, PlainOutputWrapsToTheNextRowAndIgnoresTheWindow) {
  console::window(1, 1, 79, 50);
  console::gotoxy(70, 13);
  console::print("Now:%-7s", "0-5V");
  EXPECT_EQ(ScreenText(70, 13, 11), "Now:0-5V   ");  // column 80 lies outside the window
  console::gotoxy(79, 20);
  console::print("ab");
  EXPECT_EQ(ScreenText(79, 20, 2), "ab");
  console::print("c");
  EXPECT_EQ(ScreenText(1, 21, 1), "c");
}

TEST_F(ConsoleTest, PlainOutputKeepsTheColoursOfTheLastClear) {
  console::textcolor(console::LIGHTGRAY);
  console::textbackground(console::BLACK);
  console::clrscr();
  console::textcolor(console::WHITE);
  console::textbackground(console::BLUE);
  console::print("x");
  EXPECT_EQ(console::CellAt(1, 1), (Cell{'x', console::LIGHTGRAY, console::BLACK}));
}

TEST_F(ConsoleTest, ClearFillsOnlyTheWindowInTheCurrentColours) {
  console::window(5, 5, 75, 19);
  console::textcolor(console::WHITE);
  console::textbackground(console::BLUE);
  console::clrscr();
  EXPECT_EQ(console::CellAt(5, 5), (Cell{' ', console::WHITE, console::BLUE}));
  EXPECT_EQ(console::CellAt(75, 19), (Cell{' ', console::WHITE, console::BLUE}));
  EXPECT_EQ(console::CellAt(4, 5), (Cell{' ', console::kNormal, console::kNormal}));
  EXPECT_EQ(console::CellAt(76, 19), (Cell{' ', console::kNormal, console::kNormal}));
  EXPECT_EQ(console::CellAt(5, 20), (Cell{' ', console::kNormal, console::kNormal}));
  EXPECT_EQ(console::wherex(), 1);
  EXPECT_EQ(console::wherey(), 1);
  EXPECT_EQ(console::CursorColumn(), 5);
}

TEST_F(ConsoleTest, WindowedOutputMovesWithinTheWindow) {
  console::window(10, 7, 70, 17);
  console::textcolor(console::WHITE);
  console::textbackground(console::BLUE);
  console::cprintf("\n\n\nfirst\n\rsecond\n\r>");
  EXPECT_EQ(ScreenText(10, 10, 5), "first");
  EXPECT_EQ(ScreenText(10, 11, 6), "second");
  EXPECT_EQ(ScreenText(10, 12, 1), ">");
  EXPECT_EQ(console::CellAt(10, 12), (Cell{'>', console::WHITE, console::BLUE}));
  EXPECT_EQ(console::CursorColumn(), 11);
  EXPECT_EQ(console::CursorRow(), 12);
  console::cprintf("ab\ncd");  // a bare line feed keeps the column
  EXPECT_EQ(ScreenText(13, 13, 2), "cd");
}

TEST_F(ConsoleTest, WindowedOutputWrapsAndScrollsInsideTheWindow) {
  console::window(10, 7, 12, 8);
  console::cputs("abcdefgh");
  EXPECT_EQ(ScreenText(10, 7, 3), "def");
  EXPECT_EQ(ScreenText(10, 8, 3), "gh ");
  EXPECT_EQ(ScreenText(9, 7, 1), " ");
}

TEST_F(ConsoleTest, PositionsAreRelativeToTheWindowAndOutsideOnesAreIgnored) {
  console::window(10, 7, 70, 17);
  console::gotoxy(2, 3);
  EXPECT_EQ(console::CursorColumn(), 11);
  EXPECT_EQ(console::CursorRow(), 9);
  console::gotoxy(62, 1);
  console::gotoxy(0, 1);
  EXPECT_EQ(console::CursorColumn(), 11);
  console::window(1, 1, 81, 50);  // does not fit: ignored
  EXPECT_EQ(console::Window().right, 70);
}

TEST_F(ConsoleTest, TextModeMakesTheWholeScreenTheWindowInNormalColours) {
  console::window(5, 5, 10, 10);
  console::textcolor(console::WHITE);
  console::textmode(console::C4350);
  EXPECT_EQ(console::Window().right, 80);
  EXPECT_EQ(console::Window().bottom, 50);
  EXPECT_EQ(console::TextColour(), console::kNormal);
}

TEST_F(ConsoleTest, UpperCasingTouchesOnlyTheLetters) {
  EXPECT_EQ(console::toupper('a'), 'A');
  EXPECT_EQ(console::toupper('z'), 'Z');
  EXPECT_EQ(console::toupper('B'), 'B');
  EXPECT_EQ(console::toupper(27), 27);
  EXPECT_EQ(console::toupper('{'), '{');
  EXPECT_EQ(console::toupper(0xE1), 0xE1);
  EXPECT_EQ(console::toupper(0x161), 0x161);
}

TEST(Cp437Test, MapsThePcCharactersToUnicode) {
  EXPECT_EQ(cp437::ToUnicode(0xF1), U'\u00B1');  // the range names' plus-minus sign
  EXPECT_EQ(cp437::ToUnicode('A'), U'A');
  EXPECT_EQ(cp437::ToUnicode(' '), U' ');
  EXPECT_EQ(cp437::ToUnicode(0xB3), U'\u2502');
  EXPECT_EQ(cp437::ToUnicode(0xDB), U'\u2588');
  EXPECT_EQ(cp437::ToUnicode(0x01), U'\u263A');
  EXPECT_EQ(cp437::ToUnicode(0x00), U' ');
  EXPECT_EQ(cp437::ToUnicode(0xE1), U'\u00DF');
}

// The ASCII look-alikes checked against the Unicode table, family by family, so that a row
// shifted in either table shows.
TEST(Cp437Test, EveryCharacterHasAPrintableAsciiLookAlikeOfItsKind) {
  auto in = [](char32_t u, char32_t first, char32_t last) { return u >= first && u <= last; };
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  for (int code = 0; code < 256; ++code) {
    auto pc = static_cast<unsigned char>(code);
    char32_t u = cp437::ToUnicode(pc);
    char a = cp437::ToAscii(pc);
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << code << ", U+" << unsigned{u});
    EXPECT_TRUE(a >= 0x20 && a <= 0x7E);
    if (u < 0x7F) {
      EXPECT_EQ(a, static_cast<char>(u));
    }
    if (in(u, 0xC0, 0xFF) && u != 0xD7 && u != 0xF7) {  // Latin letters
      EXPECT_TRUE(letter(a));
    }
    if (in(u, 0x391, 0x3C9)) {  // Greek letters
      EXPECT_TRUE(letter(a));
    }
    if (in(u, 0x2500, 0x257F)) {
      EXPECT_NE(std::string("+-|=").find(a), std::string::npos);
    }
    if (in(u, 0x2580, 0x25A0)) {  // blocks and shades
      EXPECT_EQ(a, '#');
    }
    if (in(u, 0x2190, 0x2193)) {
      EXPECT_NE(std::string("<>^v").find(a), std::string::npos);
    }
  }
  EXPECT_EQ(cp437::ToAscii(0xF1), '#');  // plus-minus: never '+', which would hide the minus
}

// Plain output that fills a row to column 80 leaves the cursor where the PC's leaves it: at
// the start of the next row, so that windowed output after it lands there and the row it
// lands on is the one noted as changed. On the last row, where plain output never scrolls,
// the windowed output wraps as it does at the window's edge.
TEST_F(ConsoleTest, WindowedOutputAfterAFullRowLandsOnTheNextRowAndMarksIt) {
  const std::string full(80, '=');
  console::window(1, 1, 80, 50);
  console::gotoxy(1, 10);
  console::print("%s", full.c_str());
  console::TakeChangedRows();
  console::cputs("X");
  EXPECT_EQ(ScreenText(1, 11, 1), "X");
  EXPECT_EQ(ScreenText(1, 10, 80), full);
  EXPECT_EQ(console::TakeChangedRows(), std::uint64_t{1} << 10) << "row 11 alone changed";
  EXPECT_EQ(console::CursorColumn(), 2);
  EXPECT_EQ(console::CursorRow(), 11);

  console::gotoxy(1, 50);
  console::print("%s", full.c_str());
  console::cputs("Y");
  EXPECT_EQ(ScreenText(1, 49, 80), full) << "the window scrolled up under the wrap";
  EXPECT_EQ(ScreenText(1, 50, 1), "Y");
}
