// The strings each terminal type the program accepts is given, from its terminfo entry:
// only moves every terminal of that type carries out.
#include "platform/terminal/description.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// The library's own string for capability `name` with these parameters, its padding left
// out as the description leaves it out; "" where the terminal lacks it. At the end of the
// file, after the library's header.
std::string Library(const char* name, int first, int second);

std::string Text(const painter::String& string) {
  return std::string(string.bytes, string.length);
}

class DescriptionTest : public ::testing::TestWithParam<const char*> {
 protected:
  // False, the test skipped, where this machine's terminfo lacks the type.
  bool Describe(painter::Terminal& t) {
    setenv("TERM", GetParam(), 1);
    if (!terminal::description::Load()) return false;
    terminal::description::Fill(t);
    return true;
  }
};

// A tab skips columns only as the byte HT: TERM=ansi's "ht" is CSI I, which many terminals
// drop, and a dropped move puts digits in the wrong cells.
TEST_P(DescriptionTest, ATabIsOnlyTheByteHT) {
  static painter::Terminal t{};
  if (!Describe(t))
    GTEST_SKIP() << "terminfo has no entry for TERM=" << GetParam()
                 << " (apt-get install ncurses-term)";
  EXPECT_TRUE(t.tab.length == 0 || std::string(t.tab.bytes, t.tab.length) == "\t")
      << testing::PrintToString(std::string(t.tab.bytes, t.tab.length));
}

// A terminal that wraps at its last cell at once has a way to draw it all the same.
TEST_P(DescriptionTest, TheLastCellCanBeDrawn) {
  static painter::Terminal t{};
  if (!Describe(t))
    GTEST_SKIP() << "terminfo has no entry for TERM=" << GetParam()
                 << " (apt-get install ncurses-term)";
  EXPECT_TRUE(!t.autoMargins || t.eatsNewline || t.insertCharacter.length > 0);
}

// The moves the description formats itself are the library's, byte for byte.
TEST_P(DescriptionTest, MovesAreTheLibrarysOwn) {
  static painter::Terminal t{};
  if (!Describe(t))
    GTEST_SKIP() << "terminfo has no entry for TERM=" << GetParam()
                 << " (apt-get install ncurses-term)";
  for (int row = 1; row <= console::kRows; ++row) {
    for (int column = 1; column <= console::kColumns; ++column)
      ASSERT_EQ(Text(t.to[row][column]), Library("cup", row - 1, column - 1))
          << row << ";" << column;
    EXPECT_EQ(Text(t.toRow[row]), Library("vpa", row - 1, 0));
    EXPECT_EQ(Text(t.downBy[row]), Library("cud", row, 0));
    EXPECT_EQ(Text(t.upBy[row]), Library("cuu", row, 0));
  }
  for (int column = 1; column <= console::kColumns; ++column) {
    EXPECT_EQ(Text(t.toColumn[column]), Library("hpa", column - 1, 0));
    EXPECT_EQ(Text(t.leftBy[column]), Library("cub", column, 0));
    EXPECT_EQ(Text(t.rightBy[column]), Library("cuf", column, 0));
    EXPECT_EQ(Text(t.eraseBy[column]), Library("ech", column, 0));
  }
}

INSTANTIATE_TEST_SUITE_P(Accepted, DescriptionTest,
                         ::testing::Values("xterm-256color", "linux", "vt100", "vt220", "screen",
                                           "tmux-256color", "putty", "ansi"),
                         [](const auto& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace

// clang-format off
#include <curses.h>
#include <term.h>
// clang-format on

namespace {

std::string Library(const char* name, int first, int second) {
  char* format = tigetstr(name);
  if (format == nullptr || format == reinterpret_cast<char*>(-1)) return "";
  std::string text = tiparm(format, first, second);
  for (std::size_t at = text.find("$<"); at != std::string::npos; at = text.find("$<", at)) {
    std::size_t end = text.find('>', at);
    if (end == std::string::npos) break;
    text.erase(at, end - at + 1);
  }
  return text.size() > painter::String::kMost ? "" : text;
}

}  // namespace
