// The benchmark's far end of a terminal line: the screen it rebuilds from the program's
// bytes, and the floor it sets the bytes beside. A wrong screen would make the lag and the
// last-screen figures lie; a wrong floor, the ratio the writer is judged by.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/floor.hpp"
#include "tests/support/recorded.hpp"
#include "tests/support/term_screen.hpp"

namespace {

using support::Terminal;

struct ScreenCase {
  const char* name;
  std::string bytes;
  int row;
  std::string text;  // the row's text after the bytes
};

class TerminalScreen : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(TerminalScreen, DrawsTheRow) {
  Terminal t;
  t.Feed(GetParam().bytes);
  EXPECT_EQ(t.Drawn().Text(GetParam().row), GetParam().text);
  EXPECT_EQ(t.unknown(), 0);
}

const std::string k80(80, '-');

INSTANTIATE_TEST_SUITE_P(
    Sequences, TerminalScreen,
    ::testing::Values(
        ScreenCase{"absolute_move", "\x1b[3;5Habc", 2, "    abc"},
        ScreenCase{"row_and_column_absolute", "\x1b[5d\x1b[10GZ", 4, "         Z"},
        ScreenCase{"relative_moves", "\x1b[2;10H\x1b[3D\x1b[BA\x1b[2CB\x1b[A\bC", 1, "         C"},
        // The last column holds the cursor until the next character, which wraps first.
        ScreenCase{"wrap_after_last_column", k80 + "X", 1, "X"},
        ScreenCase{"no_wrap_on_return", "\x1b[1;80HA\rB", 0, "B" + std::string(78, ' ') + "A"},
        ScreenCase{"erase_characters", "abcdef\r\x1b[3X", 0, "   def"},
        ScreenCase{"erase_to_line_end", "abcdef\x1b[1;3H\x1b[K", 0, "ab"},
        ScreenCase{"repeat_last_character", "0\x1b[3b1", 0, "00001"},
        ScreenCase{"delete_characters", "abcdef\x1b[1;2H\x1b[2P", 0, "adef"},
        ScreenCase{"line_drawing_set_g0", "\x1b(0g\x1b(Bg", 0, "±g"},
        ScreenCase{"line_drawing_set_shifted", "\x1b)0\x0eg\x0fg", 0, "±g"},
        ScreenCase{"utf8",
                   "a\xc2\xb1"
                   "5V",
                   0, "a±5V"},
        ScreenCase{"line_feed_scrolls_at_bottom", "\x1b[50;1HX\n", 48, "X"},
        ScreenCase{"scrolling_region", "\x1b[1;1HT\x1b[2;3r\x1b[3;1HX\n", 1, "X"},
        ScreenCase{"clear_screen", "abc\x1b[H\x1b[2J", 0, ""},
        ScreenCase{"title_string_ignored", "\x1b]0;title\x07ok", 0, "ok"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalScreen, KeepsColoursCostAndSetPerCell) {
  Terminal t;
  t.Feed("\x1b[37;40mX\x1b[mY\x1b[38;5;200;1mZ\xc2\xb1\x1b)0\x0eq");
  const support::Screen& s = t.Drawn();
  EXPECT_EQ(s.At(0, 0).attrs, (support::Attrs{7, 0, 0}));
  EXPECT_EQ(s.At(0, 1).attrs, support::Attrs{});
  EXPECT_EQ(s.At(0, 2).attrs, (support::Attrs{200, -1, support::kBold}));
  EXPECT_EQ(s.At(0, 3).bytes, 2);
  EXPECT_TRUE(s.At(0, 4).graphics);
  EXPECT_EQ(s.At(0, 4).bytes, 1);
  EXPECT_EQ(s.Text(0), "XYZ±─");
}

// A full-screen program's screen stays readable after it has gone back to the normal one,
// and the screen it drew on last is the one that counts.
TEST(TerminalScreen, AlternateScreenKeptWhenLeft) {
  Terminal t;
  t.Feed("\x1b[?1049h\x1b[?1049lnormal");
  EXPECT_EQ(t.Drawn().Text(0), "normal");
  t.Feed("\x1b[?1049h\x1b[Hscan\x1b[?1049l");
  EXPECT_EQ(t.Shown().Text(0), "normal");
  EXPECT_EQ(t.Drawn().Text(0), "scan");
  t.Feed("\x1b[?1049h");  // a fresh one is clear
  EXPECT_EQ(t.Shown().Text(0), "");
}

// A program that leaves its last screen with a new line below the bottom row scrolls it up
// by one; its rows are still found as drawn, until the screen is cleared.
TEST(TerminalScreen, RowsFoundWhereScrollingMovedThem) {
  Terminal t;
  t.Feed("\x1b[H\x1b[Jtop\x1b[3;1Hrow three\x1b[50;1Hbottom\r\n");
  EXPECT_EQ(t.Drawn().Text(1), "row three");
  EXPECT_EQ(t.Drawn().DrawnText(2, 0, 9), "row three");
  EXPECT_EQ(t.Drawn().DrawnText(49, 0, 80), "bottom");
  EXPECT_EQ(t.Drawn().DrawnText(0, 0, 80), "");  // gone off the top
  t.Feed("\x1b[2J\x1b[3;1Hagain");
  EXPECT_EQ(t.Drawn().DrawnText(2, 0, 5), "again");
}

TEST(TerminalScreen, CountsWhatItDoesNotKnow) {
  Terminal t;
  t.Feed("\x1b[5i\x1b#8");
  EXPECT_EQ(t.unknown(), 2);
}

struct FloorCase {
  const char* name;
  std::string setup;   // the screen before, and where it leaves the cursor and pen
  std::string update;  // what the program sent on top of it
  support::Moves moves;
  std::size_t floor;
};

class Floor : public ::testing::TestWithParam<FloorCase> {};

TEST_P(Floor, IsTheCheapestStream) {
  Terminal t;
  t.Feed(GetParam().setup);
  support::Screen before = t.Drawn();
  t.Feed(GetParam().update);
  EXPECT_EQ(support::FloorBytes(before, t.Drawn(), GetParam().moves), GetParam().floor);
}

constexpr support::Moves kAnsi{};
constexpr support::Moves kXterm{true, true, false};
constexpr support::Moves kShift{false, false, true};
constexpr support::Moves kTabs{false, false, false, true};

INSTANTIATE_TEST_SUITE_P(
    Transitions, Floor,
    ::testing::Values(
        FloorCase{"nothing_changed", "abc", "\x1b[1;1Habc", kAnsi, 0},
        FloorCase{"under_the_cursor", "\x1b[6;4H", "Q", kAnsi, 1},
        // ESC [ 1 1 ; 2 1 H beats ten line feeds and a move right.
        FloorCase{"far_absolute", "", "\x1b[11;21HZ", kXterm, 9},
        FloorCase{"next_row_line_feed", "\x1b[11;6H", "\x1b[12;6HZ", kAnsi, 2},
        FloorCase{"back_two_backspaces", "\x1b[11;6H", "\x1b[11;4HZ", kAnsi, 3},
        FloorCase{"first_column_return", "\x1b[11;41H", "\x1b[11;1HZ", kAnsi, 2},
        FloorCase{"column_absolute_when_had", "\x1b[11;41H", "\x1b[11;6HZ", kXterm, 5},
        FloorCase{"column_absolute_when_not", "\x1b[11;41H", "\x1b[11;6HZ", kAnsi, 6},
        // An unchanged cell in the pen is rewritten rather than moved over.
        FloorCase{"gap_rewritten", "\x1b[6;1Habc\x1b[6;1H", "X\x1b[6;3HY", kAnsi, 3},
        FloorCase{"gap_in_other_colours_moved_over", "\x1b[6;1Ha\x1b[31mb\x1b[mc\x1b[6;1H",
                  "X\x1b[6;3HY", kAnsi, 5},
        // Two tabs from column 1 reach column 17, and a rewrite of one blank 18.
        FloorCase{"tabs_to_the_stops", "\x1b[6;1H", "\x1b[6;18HZ", kTabs, 4},
        FloorCase{"tab_past_and_back", "\x1b[6;1H", "\x1b[6;8HZ", kTabs, 3},
        FloorCase{"no_tabs_when_not_had", "\x1b[6;1H", "\x1b[6;18HZ", kAnsi, 6},
        FloorCase{"colour_set", "", "\x1b[37;40mX", kAnsi, 9},
        FloorCase{"colour_reset", "\x1b[37;40mA\x1b[1;1H", "\x1b[mX", kAnsi, 4},
        FloorCase{"colour_already_in_the_pen", "\x1b[37;40m", "X", kAnsi, 1},
        FloorCase{"plus_minus_in_utf8", "", "\xc2\xb1", kAnsi, 2},
        FloorCase{"line_drawing_by_shift", "\x1b)0", "\x0eg\x0f", kShift, 2},
        FloorCase{"line_drawing_by_designation", "\x1b(B", "\x1b(0g\x1b(B", kAnsi, 4},
        // The "Now:" line in the menu column comes first in a cycle, so the floor goes
        // there first and back, one byte more than the row's own order.
        FloorCase{"menu_column_first", "\x1b[13;1H", "\x1b[13;6HL\x1b[13;70HN", kAnsi, 12}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Recording, RowsAsTheScreenShowsThem) {
  std::string path = ::testing::TempDir() + "/line_screen_test.csv";
  std::ofstream(path)
      << "time_utc,run_id,seconds,scan_cycle,range_code,range_name,byte_order,channel,byte_0,"
         "byte_1,word,reading_hex,reading,base,volts,clipped\r\n"
         "2026-12-24T23:00:01.463Z,20261224T230000Z-10161,1.001,1,0,\xc2\xb1"
         "5V,high-first,5,0xA0,0x07,0xA007,0x0A00,2560,0x200,1.25000,0\r\n"
         "2026-12-24T23:00:02.610Z,20261224T230000Z-10161,2.148,2,0,\xc2\xb1"
         "5V,manual,47,0x12,0x34,0x3412,0x0341,833,0x200,0.16284,0\r\n";
  std::vector<support::RecordedRow> rows = support::ReadRecording(path);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].text, "05 A0 07 A007 0A00");
  EXPECT_DOUBLE_EQ(rows[0].ms, 1001);
  EXPECT_FALSE(rows[0].manual);
  EXPECT_EQ(rows[1].cycle, 2);
  EXPECT_TRUE(rows[1].manual);
  EXPECT_EQ(support::ScreenRowOf(rows[1].channel), 49);
  EXPECT_EQ(support::CountRecordedRows(path), 2u);
  std::remove(path.c_str());
}

// When the screen first showed a row's reading: the lag the benchmark reports. The row's
// readings, cycles 1 to 3, "A", "B", "C", read at 1000, 2000 and 3000 ms (the screen's clock
// 100 ms ahead of the program's); the screen's history as each case draws it.
struct ShownCase {
  const char* name;
  support::RowHistory history;
  std::size_t cycle;
  double expected;  // -1: never shown
};

class RowShown : public ::testing::TestWithParam<ShownCase> {};

TEST_P(RowShown, AtTheFirstMomentTheScreenHoldsAReadingAlreadyTaken) {
  std::vector<support::RecordedRow> readings(3);
  const char* texts[] = {"A", "B", "C"};
  for (int n = 0; n < 3; ++n) {
    readings[static_cast<std::size_t>(n)].cycle = n + 1;
    readings[static_cast<std::size_t>(n)].ms = 1000.0 * (n + 1);
    readings[static_cast<std::size_t>(n)].text = texts[n];
  }
  std::vector<const support::RecordedRow*> byCycle{nullptr, &readings[0], &readings[1],
                                                   &readings[2]};
  const ShownCase& c = GetParam();
  double read = 100 + byCycle[c.cycle]->ms;
  EXPECT_DOUBLE_EQ(support::ShownAt(c.history, byCycle, c.cycle, read, 100), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lag, RowShown,
    ::testing::Values(ShownCase{"drawn_after_the_reading", {{500, "A"}, {2500, "B"}}, 2, 2500},
                      ShownCase{"on_screen_before_it_was_read", {{500, "B"}}, 2, 2100},
                      // The screen skipped cycle 2 and already showed cycle 3's text when cycle 2
                      // was read: it holds cycle 3's reading once that is taken, with no redraw.
                      ShownCase{"a_later_reading_already_on_screen", {{500, "C"}}, 2, 3100},
                      ShownCase{"a_later_reading_drawn", {{500, "A"}, {3500, "C"}}, 2, 3500},
                      ShownCase{"an_earlier_reading_does_not_count", {{500, "A"}}, 2, -1},
                      ShownCase{"overdrawn_before_it_was_read", {{500, "C"}, {2500, "A"}}, 2, -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
