// The console model: where text lands, which colours it takes, and that the screen never
// scrolls under plain output.
#include "platform/console.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.hpp"
#include "tests/fakes.hpp"

using conio::Cell;
using fake::ScreenText;

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    conio::textmode(conio::C4350);
    conio::clrscr();
  }
};

TEST_F(ConsoleTest, PlainLineFeedEndsTheLineAndCarriageReturnGoesBack) {
  conio::gotoxy(70, 2);
  conio::print("a: x\n");
  EXPECT_EQ(conio::CursorColumn(), 1);
  EXPECT_EQ(conio::CursorRow(), 3);
  conio::gotoxy(10, 5);
  conio::print("abc\rX");
  EXPECT_EQ(ScreenText(1, 5, 1), "X");
  EXPECT_EQ(ScreenText(10, 5, 3), "abc");
}

TEST_F(ConsoleTest, PlainOutputOnTheLastRowNeverScrolls) {
  conio::gotoxy(1, 1);
  conio::print("top");
  conio::gotoxy(40, 50);
  conio::print("05 12 34 3412 0341");
  EXPECT_EQ(ScreenText(40, 50, 18), "05 12 34 3412 0341");
  conio::gotoxy(75, 50);
  conio::print("0123456789\n\nmore");
  EXPECT_EQ(ScreenText(75, 50, 6), "012345");  // cut at the last cell
  EXPECT_EQ(ScreenText(1, 50, 4), "more");
  EXPECT_EQ(ScreenText(1, 1, 3), "top");
}

TEST_F(ConsoleTest, PlainOutputWrapsToTheNextRowAndIgnoresTheWindow) {
  conio::window(1, 1, 79, 50);
  conio::gotoxy(70, 13);
  conio::print("Now:%-7s", "0-5V");
  EXPECT_EQ(ScreenText(70, 13, 11), "Now:0-5V   ");  // column 80 lies outside the window
  conio::gotoxy(79, 20);
  conio::print("ab");
  EXPECT_EQ(ScreenText(79, 20, 2), "ab");
  conio::print("c");
  EXPECT_EQ(ScreenText(1, 21, 1), "c");
}

TEST_F(ConsoleTest, PlainOutputKeepsTheColoursOfTheLastClear) {
  conio::textcolor(conio::LIGHTGRAY);
  conio::textbackground(conio::BLACK);
  conio::clrscr();
  conio::textcolor(conio::WHITE);
  conio::textbackground(conio::BLUE);
  conio::print("x");
  EXPECT_EQ(conio::CellAt(1, 1), (Cell{'x', conio::LIGHTGRAY, conio::BLACK}));
}

TEST_F(ConsoleTest, ClearFillsOnlyTheWindowInTheCurrentColours) {
  conio::window(5, 5, 75, 19);
  conio::textcolor(conio::WHITE);
  conio::textbackground(conio::BLUE);
  conio::clrscr();
  EXPECT_EQ(conio::CellAt(5, 5), (Cell{' ', conio::WHITE, conio::BLUE}));
  EXPECT_EQ(conio::CellAt(75, 19), (Cell{' ', conio::WHITE, conio::BLUE}));
  EXPECT_EQ(conio::CellAt(4, 5), (Cell{' ', conio::kNormal, conio::kNormal}));
  EXPECT_EQ(conio::CellAt(76, 19), (Cell{' ', conio::kNormal, conio::kNormal}));
  EXPECT_EQ(conio::CellAt(5, 20), (Cell{' ', conio::kNormal, conio::kNormal}));
  EXPECT_EQ(conio::wherex(), 1);
  EXPECT_EQ(conio::wherey(), 1);
  EXPECT_EQ(conio::CursorColumn(), 5);
}

TEST_F(ConsoleTest, WindowedOutputMovesWithinTheWindow) {
  conio::window(10, 7, 70, 17);
  conio::textcolor(conio::WHITE);
  conio::textbackground(conio::BLUE);
  conio::cprintf("\n\n\nfirst\n\rsecond\n\r>");
  EXPECT_EQ(ScreenText(10, 10, 5), "first");
  EXPECT_EQ(ScreenText(10, 11, 6), "second");
  EXPECT_EQ(ScreenText(10, 12, 1), ">");
  EXPECT_EQ(conio::CellAt(10, 12), (Cell{'>', conio::WHITE, conio::BLUE}));
  EXPECT_EQ(conio::CursorColumn(), 11);
  EXPECT_EQ(conio::CursorRow(), 12);
  conio::cprintf("ab\ncd");  // a bare line feed keeps the column
  EXPECT_EQ(ScreenText(13, 13, 2), "cd");
}

TEST_F(ConsoleTest, WindowedOutputWrapsAndScrollsInsideTheWindow) {
  conio::window(10, 7, 12, 8);
  conio::cputs("abcdefgh");
  EXPECT_EQ(ScreenText(10, 7, 3), "def");
  EXPECT_EQ(ScreenText(10, 8, 3), "gh ");
  EXPECT_EQ(ScreenText(9, 7, 1), " ");
}

TEST_F(ConsoleTest, PositionsAreRelativeToTheWindowAndOutsideOnesAreIgnored) {
  conio::window(10, 7, 70, 17);
  conio::gotoxy(2, 3);
  EXPECT_EQ(conio::CursorColumn(), 11);
  EXPECT_EQ(conio::CursorRow(), 9);
  conio::gotoxy(62, 1);
  conio::gotoxy(0, 1);
  EXPECT_EQ(conio::CursorColumn(), 11);
  conio::window(1, 1, 81, 50);  // does not fit: ignored
  EXPECT_EQ(conio::Window().right, 70);
}

TEST_F(ConsoleTest, TextModeMakesTheWholeScreenTheWindowInNormalColours) {
  conio::window(5, 5, 10, 10);
  conio::textcolor(conio::WHITE);
  conio::textmode(conio::C4350);
  EXPECT_EQ(conio::Window().right, 80);
  EXPECT_EQ(conio::Window().bottom, 50);
  EXPECT_EQ(conio::TextColour(), conio::kNormal);
}

TEST_F(ConsoleTest, UpperCasingTouchesOnlyTheLetters) {
  EXPECT_EQ(conio::toupper('a'), 'A');
  EXPECT_EQ(conio::toupper('z'), 'Z');
  EXPECT_EQ(conio::toupper('B'), 'B');
  EXPECT_EQ(conio::toupper(27), 27);
  EXPECT_EQ(conio::toupper('{'), '{');
  EXPECT_EQ(conio::toupper(0xE1), 0xE1);
  EXPECT_EQ(conio::toupper(0x161), 0x161);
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
