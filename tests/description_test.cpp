// The strings each terminal type the program accepts is given, from its terminfo entry:
// only moves every terminal of that type carries out.
#include "platform/terminal/description.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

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
