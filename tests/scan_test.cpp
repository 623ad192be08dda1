// The scan loop and the start-up sequence against the recording ports, the virtual clock
// and scripted keys: what the screen shows, and the order of every access, pause and key.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "card/card.hpp"
#include "console/console.hpp"
#include "diag/diag.hpp"
#include "platform/keyboard.hpp"
#include "tests/fakes.hpp"
#include "verdict/tally.hpp"

// Inside the namespace, uint is the card's 16-bit type rather than the C library's.
namespace kestrawl {
using fake::Delay;
using fake::In;
using fake::Key;
using fake::Out;
using fake::ScreenText;
using Transcript = std::vector<std::string>;

namespace {

// The scan's run, its verdict's tally and recording, as the program's main owns one.
Scan scan;

constexpr std::uint64_t kMs = 1000;
// One cycle: the 1000 ms pause and one 1 ms pause after each of the 96 conversions.
constexpr std::uint64_t kCycle = 1096 * kMs;

const char* const kMenu[] = {
    "a: \3615V", "b: 0-10V",      "c: \3612.5V", "d: 0-5V",    "e: \3611.25V",
    "f: 0-2.5V", "g: \3610.625V", "h: 0-1.25V",  "i: \36110V", "ESC: exit",
};

// Every port access of one table: channel, conversion start, pause, both data bytes.
void AppendTable(Transcript& t, std::uint8_t first, std::uint8_t second) {
  for (unsigned i = 0; i < 48; ++i) {
    t.push_back(Out(0x202, static_cast<std::uint8_t>(i)));
    t.push_back(Out(0x201, 0));
    t.push_back(Delay(1));
    t.push_back(In(0x200, first));
    t.push_back(In(0x201, second));
  }
}

// Every access and pause of a scan ended by ESC after its first cycle, the card answering
// 12 34: a second's pause, both tables, the cycle's pause, then the key.
Transcript OneCycleThenEsc() {
  Transcript t{Delay(1000)};
  AppendTable(t, 0x12, 0x34);
  AppendTable(t, 0x12, 0x34);
  t.push_back(Delay(1000));
  t.push_back(Key(keyboard::kEsc));
  return t;
}

std::vector<std::string> Range(const Transcript& t, const std::string& prefix) {
  std::vector<std::string> hits;
  std::copy_if(t.begin(), t.end(), std::back_inserter(hits),
               [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  return hits;
}

}  // namespace

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    console::textmode(console::C4350);
    console::clrscr();
    fake::SetPort(0x200, 0x12);
    fake::SetPort(0x201, 0x34);
  }
  std::string Now() { return ScreenText(70, 13, 11); }
};

TEST_F(ScanTest, OneCycleInTheExactOrderOfAccessesAndPauses) {
  fake::TypeAt(kCycle + 1000 * kMs, keyboard::kEsc);  // read after the second cycle's pause
  ScanLoop(scan, Readings::kShown);
  EXPECT_EQ(fake::transcript, OneCycleThenEsc());
  EXPECT_EQ(fake::unshownPauses, 0) << "the full screen shows its rows a frame at a time";
}

TEST_F(ScanTest, TheScreenShowsMenuNowLineTitlesHeadersAndRows) {
  fake::TypeAt(kCycle + 1000 * kMs, keyboard::kEsc);
  ScanLoop(scan, Readings::kShown);
  for (int i = 0; i < 10; ++i) {
    std::string line = kMenu[i];
    EXPECT_EQ(ScreenText(70, 2 + i, static_cast<int>(line.size())), line) << "menu row " << 2 + i;
  }
  EXPECT_EQ(ScreenText(1, 1, 17), "(+0<<8) | +1 mode");
  EXPECT_EQ(ScreenText(1, 2, 17), "CH +0 +1 raw  >>4");
  EXPECT_EQ(ScreenText(40, 1, 17), "+0 | (+1<<8) mode");
  EXPECT_EQ(ScreenText(40, 2, 17), "CH +0 +1 raw  >>4");
  EXPECT_EQ(ScreenText(1, 8, 19), "05 12 34 1234 0123 ");
  EXPECT_EQ(ScreenText(40, 8, 19), "05 12 34 3412 0341 ");
  EXPECT_EQ(ScreenText(1, 3, 18), "00 12 34 1234 0123");
  EXPECT_EQ(ScreenText(1, 50, 18), "47 12 34 1234 0123");
  EXPECT_EQ(ScreenText(40, 50, 18), "47 12 34 3412 0341");
  EXPECT_EQ(ScreenText(20, 5, 20), std::string(20, ' '));  // nothing between the tables
}

// Every hexadecimal digit, the zero padding and the extremes of each field, in both byte
// orders.
TEST_F(ScanTest, RowsShowEveryDigitPaddedToItsField) {
  struct Case {
    std::uint8_t first, second;
    const char* left;
    const char* right;
  };
  const Case cases[] = {
      {0x00, 0x00, "00 00 00 0000 0000", "00 00 00 0000 0000"},
      {0xFF, 0xFF, "00 FF FF FFFF 0FFF", "00 FF FF FFFF 0FFF"},
      {0x0A, 0xBC, "00 0A BC 0ABC 00AB", "00 0A BC BC0A 0BC0"},
      {0xDE, 0x0F, "00 DE 0F DE0F 0DE0", "00 DE 0F 0FDE 00FD"},
      {0x98, 0x76, "00 98 76 9876 0987", "00 98 76 7698 0769"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    fake::Reset();
    console::clrscr();
    fake::SetPort(0x200, c.first);
    fake::SetPort(0x201, c.second);
    fake::TypeAt(kCycle + 1000 * kMs, keyboard::kEsc);
    ScanLoop(scan, Readings::kShown);
    EXPECT_EQ(ScreenText(1, 3, 18), c.left);
    EXPECT_EQ(ScreenText(40, 3, 18), c.right);
    EXPECT_EQ(ScreenText(1, 50, 2), "47");
  }
}

TEST_F(ScanTest, EscDuringTheFirstCycleLeavesOnlyTheMenu) {
  fake::TypeAt(0, keyboard::kEsc);
  ScanLoop(scan, Readings::kShown);
  EXPECT_EQ(fake::transcript, (Transcript{Delay(1000), Key(keyboard::kEsc)}));
  EXPECT_EQ(ScreenText(70, 11, 9), "ESC: exit");
  EXPECT_EQ(Now(), std::string(11, ' '));
  EXPECT_EQ(ScreenText(1, 1, 17), std::string(17, ' '));
}

// --live-verdict: the verdict so far in the gap between the tables (columns 20 to 38),
// written after each cycle's tables; the card, the pauses and the rest of the screen are
// as they are without it.
TEST_F(ScanTest, TheLiveVerdictStandsInTheGapBetweenTheTables) {
  const struct {
    std::uint8_t first, second;
    const char* lines[2];
  } cases[] = {
      // 0x3412 and 0x1234 both have low bits set, and a steady card no noise: undecided.
      {0x12, 0x34, {"order undecided", "nothing else found"}},
      {0x50, 0x21, {"manual order -->", "nothing else found"}},
      {0xFF, 0xF0, {"<-- high-first", "FFF on 0-47"}},
      {0xFF, 0xFF, {"no card at 200", "every byte read FF"}},
  };
  for (const auto& c : cases) {
    fake::Reset();
    console::textmode(console::C4350);
    console::clrscr();
    fake::SetPort(0x200, c.first);
    fake::SetPort(0x201, c.second);
    fake::TypeAt(kCycle + 1000 * kMs, keyboard::kEsc);
    ScanLoop(scan, Readings::kShown);
    Transcript plain = fake::transcript;
    std::vector<std::string> rows;
    for (int row = 1; row <= 50; ++row) rows.push_back(ScreenText(1, row, 80));

    fake::Reset();
    console::textmode(console::C4350);
    console::clrscr();
    fake::SetPort(0x200, c.first);
    fake::SetPort(0x201, c.second);
    scan.tally.Reset();
    fake::TypeAt(kCycle + 1000 * kMs, keyboard::kEsc);
    ScanLoop(scan, Readings::kTallied, Verdict::kLive);
    EXPECT_EQ(fake::transcript, plain);
    // Rows 3 to 8 of columns 20 to 38 hold the verdict, padded; every other cell, columns
    // 19 and 39 among them, is as it is without the option.
    for (int row = 1; row <= 50; ++row) {
      std::string expected = rows[row - 1];
      if (row >= 3 && row < 3 + kGapLines) {
        std::string gap = row < 5 ? c.lines[row - 3] : "";
        gap.resize(19, ' ');
        expected.replace(19, 19, gap);
      }
      EXPECT_EQ(ScreenText(1, row, 80), expected) << "row " << row << ", card " << int{c.first};
    }
  }
}

// Before the first cycle's tables there is nothing to say.
TEST_F(ScanTest, TheLiveVerdictWaitsForTheFirstCycle) {
  scan.tally.Reset();
  fake::TypeAt(0, keyboard::kEsc);
  ScanLoop(scan, Readings::kTallied, Verdict::kLive);
  EXPECT_EQ(ScreenText(19, 3, 21), std::string(21, ' '));
}

TEST_F(ScanTest, AKeyTypedWhileTheTablesAreWrittenActsAfterTheNextPause) {
  fake::TypeAt(1050 * kMs, 'g');  // in the middle of the first cycle's tables
  fake::TypeAt(2 * kCycle + 1000 * kMs, keyboard::kEsc);
  ScanLoop(scan, Readings::kShown);
  const Transcript& t = fake::transcript;
  auto key = std::find(t.begin(), t.end(), Key('g'));
  ASSERT_NE(key, t.end());
  // Second cycle: its pause, then the key, then the range, then the tables.
  EXPECT_EQ(key - t.begin(), 1 + 2 * 48 * 5 + 1);
  EXPECT_EQ(*(key - 1), Delay(1000));
  EXPECT_EQ(*(key + 1), Out(0x203, 6));
  EXPECT_EQ(*(key + 2), Out(0x202, 0));
  EXPECT_EQ(Now(), "Now:\3610.625V");
}

TEST_F(ScanTest, TwoKeysInOneCycleActOnTwoCycles) {
  fake::Type("bH");
  fake::TypeAt(3 * kCycle, keyboard::kEsc);
  ScanLoop(scan, Readings::kShown);
  EXPECT_EQ(Range(fake::transcript, "out 203"), (Transcript{Out(0x203, 1), Out(0x203, 7)}));
  EXPECT_EQ(Range(fake::transcript, "key"), (Transcript{Key('b'), Key('H'), Key(keyboard::kEsc)}));
  // One code each cycle, right after that cycle's pause.
  const Transcript& t = fake::transcript;
  EXPECT_EQ(t[1], Key('b'));
  auto second = std::find(t.begin(), t.end(), Key('H'));
  EXPECT_EQ(second - t.begin(), 2 + 1 + 2 * 48 * 5 + 1);
  EXPECT_EQ(*(second - 1), Delay(1000));
}

struct KeyCase {
  int key;
  std::vector<std::string> rangeWrites;
  const char* now;
};

void PrintTo(const KeyCase& c, std::ostream* out) {
  *out << fake::KeyName(c.key);
}

class RangeKeyTest : public ScanTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(RangeKeyTest, TheKeyActsInTheSameCycle) {
  const KeyCase& c = GetParam();
  SetGain(0);
  fake::transcript.clear();
  fake::TypeAt(0, c.key);
  fake::TypeAt(kCycle + 1000 * kMs, keyboard::kEsc);
  ScanLoop(scan, Readings::kShown);
  EXPECT_EQ(Range(fake::transcript, "out 203"), c.rangeWrites);
  EXPECT_EQ(Now(), c.now);
  EXPECT_EQ(ScreenText(1, 8, 18), "05 12 34 1234 0123");  // the tables are written all the same
}

INSTANTIATE_TEST_SUITE_P(
    Keys, RangeKeyTest,
    ::testing::Values(KeyCase{'a', {Out(0x203, 0)}, "Now:\3615V    "},
                      KeyCase{'b', {Out(0x203, 1)}, "Now:0-10V  "},
                      KeyCase{'B', {Out(0x203, 1)}, "Now:0-10V  "},
                      KeyCase{'e', {Out(0x203, 4)}, "Now:\3611.25V "},
                      KeyCase{'I', {Out(0x203, 8)}, "Now:\36110V   "},
                      KeyCase{'j', {}, "Now:\3615V    "}, KeyCase{'5', {}, "Now:\3615V    "},
                      KeyCase{'@', {}, "Now:\3615V    "},
                      // A special key (an arrow) matches nothing, whatever its low byte.
                      KeyCase{keyboard::kSpecialKey + 'A', {}, "Now:\3615V    "},
                      KeyCase{keyboard::kSpecialKey + keyboard::kEsc, {}, "Now:\3615V    "}),
    [](const auto& info) { return fake::KeyName(info.param.key); });

TEST_F(ScanTest, AShorterRangeNameLeavesNothingOfTheLongerOne) {
  SetGain(0);
  fake::TypeAt(0, 'g');
  fake::TypeAt(kCycle, 'a');
  fake::TypeAt(2 * kCycle + 1000 * kMs, keyboard::kEsc);
  ScanLoop(scan, Readings::kShown);
  EXPECT_EQ(Now(), "Now:\3615V    ");
}

// The dialogue is answered with Enter (the default address) and the introduction with a
// space.
TEST_F(ScanTest, MainSelectsTheFirstRangeAndClearsBeforeTheFirstCycle) {
  fake::Type("\r ");
  fake::TypeAt(1000 * kMs, keyboard::kEsc);
  EXPECT_EQ(Main(options::Run{}, scan), 0);
  EXPECT_EQ(Range(fake::transcript, "narrow"), Transcript{"narrow 200 4"});
  EXPECT_EQ(fake::transcript[2], "narrow 200 4");
  EXPECT_EQ(fake::transcript[3], Out(0x203, 0));
  EXPECT_STREQ(gain, "\3615V");
  // ESC in the first cycle: the menu and nothing else, not even the introduction.
  EXPECT_EQ(ScreenText(1, 1, 69), std::string(69, ' '));
  EXPECT_EQ(ScreenText(1, 12, 69), std::string(69, ' '));
  EXPECT_EQ(ScreenText(70, 2, 6), "a: \3615V");
}

TEST_F(ScanTest, TheFirstNowLineShowsTheFirstRange) {
  fake::Type("\r ");
  fake::TypeAt(kCycle + 1000 * kMs, keyboard::kEsc);
  EXPECT_EQ(Main(options::Run{}, scan), 0);
  EXPECT_EQ(Now(), "Now:\3615V    ");
}

TEST_F(ScanTest, PortsNotNarrowedEndTheProgramBeforeAnyRegisterIsTouched) {
  fake::Type("\r ");
  fake::SetNarrowGranted(false);
  EXPECT_EQ(Main(options::Run{}, scan), 1);
  EXPECT_EQ(Range(fake::transcript, "narrow"), Transcript{"narrow 200 4"});
  EXPECT_EQ(Range(fake::transcript, "out"), Transcript{});
  EXPECT_EQ(Range(fake::transcript, "in"), Transcript{});
}

// The compact screen, on a terminal of 80 x 24 or forced: the card read in the same order
// with the same pauses as on the full screen, none of the conversions' pauses showing the
// screen; each channel as "CH WORD READ" in three columns
// of 16 an order, the menu below in two rows, the Now: line under it; column 80 and the
// rows below 24 left alone.
struct CompactCase {
  const char* what;
  int columns;
  int rows;
  options::Layout asked;
};

class CompactScanTest : public ScanTest, public ::testing::WithParamInterface<CompactCase> {};

TEST_P(CompactScanTest, AllChannelsInBothOrdersWithinTheTopRows) {
  const CompactCase& c = GetParam();
  fake::SetTerminalSize(c.columns, c.rows);
  fake::TypeAt(kCycle + 1000 * kMs, keyboard::kEsc);
  ScanLoop(scan, Readings::kShown, Verdict::kAtTheEnd, c.asked);
  EXPECT_EQ(fake::transcript, OneCycleThenEsc());
  EXPECT_EQ(fake::unshownPauses, 96) << "the cycle shown whole at its pause, in one update";
  EXPECT_EQ(fake::NeededRows(), 24);
  EXPECT_EQ(ScreenText(1, 1, 17), "(+0<<8) | +1 mode");
  EXPECT_EQ(ScreenText(41, 1, 17), "+0 | (+1<<8) mode");
  EXPECT_EQ(ScreenText(1, 2, 77),
            "CH raw  >>4  CH raw  >>4  CH raw  >>4   CH raw  >>4  CH raw  >>4  CH raw  >>4");
  EXPECT_EQ(ScreenText(1, 8, 78),
            "05 1234 0123 21 1234 0123 37 1234 0123  05 3412 0341 21 3412 0341 37 3412 0341");
  EXPECT_EQ(ScreenText(1, 18, 40), "15 1234 0123 31 1234 0123 47 1234 0123  ");
  EXPECT_EQ(ScreenText(67, 18, 12), "47 3412 0341");
  EXPECT_EQ(ScreenText(1, 20, 62),
            "a: \xF1"
            "5V       b: 0-10V     c: \xF1"
            "2.5V      d: 0-5V      e: \xF1"
            "1.25V");
  EXPECT_EQ(ScreenText(54, 21, 9), "ESC: exit");
  EXPECT_EQ(ScreenText(1, 23, 4), "Now:");
  for (int row = 1; row <= 50; ++row) EXPECT_EQ(ScreenText(80, row, 1), " ") << "row " << row;
  for (int row = 25; row <= 50; ++row)
    EXPECT_EQ(ScreenText(1, row, 80), std::string(80, ' ')) << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(Sizes, CompactScanTest,
                         ::testing::Values(CompactCase{"By80x24", 80, 24, options::Layout::kAuto},
                                           CompactCase{"By80x49", 80, 49, options::Layout::kAuto},
                                           CompactCase{"By128x48", 128, 48, options::Layout::kAuto},
                                           CompactCase{"AskedOn80x50", 80, 50,
                                                       options::Layout::kCompact}),
                         [](const auto& info) { return std::string(info.param.what); });

// The verdict so far on the compact screen: its lines in one, on row 24, short of the
// column 79; nothing else moves, and the card is read as without it.
TEST_F(ScanTest, OnTheCompactScreenTheLiveVerdictIsOneLine) {
  fake::SetPort(0x200, 0x50);
  fake::SetPort(0x201, 0x21);
  scan.tally.Reset();
  fake::TypeAt(kCycle + 1000 * kMs, keyboard::kEsc);
  ScanLoop(scan, Readings::kTallied, Verdict::kLive, options::Layout::kCompact);
  EXPECT_EQ(ScreenText(1, 24, 80),
            "manual order -->  nothing else found" + std::string(80 - 36, ' '));
  EXPECT_EQ(ScreenText(1, 23, 4), "Now:");
}

// On a terminal of 80 x 50 the full screen, as ever; asked for, also on a small one, whose
// terminal then shows the notice.
TEST_F(ScanTest, TheFullScreenWhereItFitsOrIsAsked) {
  fake::SetTerminalSize(80, 24);
  fake::TypeAt(kCycle + 1000 * kMs, keyboard::kEsc);
  ScanLoop(scan, Readings::kShown, Verdict::kAtTheEnd, options::Layout::kFull);
  EXPECT_EQ(fake::NeededRows(), 50);
  EXPECT_EQ(ScreenText(40, 50, 18), "47 12 34 3412 0341");
}

}  // namespace kestrawl
