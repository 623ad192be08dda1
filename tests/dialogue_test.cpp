// The start-up dialogue against the console model and scripted keys: which entries give
// which address, what the dialogue screen and the introduction look like, and that the
// introduction's key never reaches the scan.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card/card.hpp"
#include "console/console.hpp"
#include "diag/diag.hpp"
#include "platform/keyboard.hpp"
#include "tests/fakes.hpp"

// Inside the namespace, uint is the card's 16-bit type rather than the C library's.
namespace kestrawl {

using console::Cell;
using fake::ScreenText;

namespace {

// The scan's run, its verdict's tally and recording, as the program's main owns one.
Scan scan;

constexpr Cell kPanel{' ', console::WHITE, console::BLUE};
constexpr Cell kNormalBlank{' ', console::kNormal, console::kNormal};
constexpr Cell kGreyBlank{' ', console::LIGHTGRAY, console::BLACK};
constexpr int kUp = keyboard::kSpecialKey + 3;  // an arrow key, as the keyboard gives it

}  // namespace

class DialogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    console::textmode(console::C4350);
    console::clrscr();
  }
};

struct EntryCase {
  std::string typed;  // "\r" ends the entry, "\b" is Backspace
  uint base;
};

void PrintTo(const EntryCase& c, std::ostream* out) {
  *out << fake::TypedName(c.typed);
}

class EntryTest : public DialogueTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EntryTest, TheEntryGivesTheAddress) {
  fake::Type(GetParam().typed);
  EXPECT_EQ(AskForBaseAddress(), GetParam().base);
  EXPECT_EQ(base, GetParam().base);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, EntryTest,
    ::testing::Values(EntryCase{"\r", 0x200}, EntryCase{"300\r", 0x300}, EntryCase{"3f0\r", 0x3F0},
                      EntryCase{"3F0\r", 0x3F0}, EntryCase{"100\r", 0x100},
                      EntryCase{"201\r", 0x201},  // no alignment
                      EntryCase{"3F1\r", 0x200}, EntryCase{"FF\r", 0x200}, EntryCase{"0\r", 0x200},
                      EntryCase{"2G0\r", 0x200},   // reads as 2
                      EntryCase{"0x30\r", 0x200},  // reads as 0x30
                      EntryCase{"0x3\r", 0x200}, EntryCase{" 300\r", 0x300},
                      EntryCase{"+300\r", 0x300}, EntryCase{"-300\r", 0x200},
                      EntryCase{"xyz\r", 0x200}, EntryCase{"   \r", 0x200},
                      EntryCase{"0x305\r", 0x200},  // the fifth character is not taken
                      EntryCase{"30000\r", 0x200},  // 0x3000, too high
                      EntryCase{"3F1\b0\r", 0x3F0}, EntryCase{"\b\b300\r", 0x300},
                      EntryCase{"12345\b\b\b\b\b300\r", 0x300},
                      EntryCase{"3\x1b"
                                "00\r",
                                0x300},  // control codes are no characters
                      EntryCase{"300\n", 0x300}),
    [](const auto& info) { return fake::TypedName(info.param.typed); });

TEST_F(DialogueTest, ArrowKeysInTheEntryAreNoCharacters) {
  fake::TypeAt(0, '3');
  fake::TypeAt(0, kUp);
  fake::Type("00\r");
  EXPECT_EQ(AskForBaseAddress(), 0x300);
}

TEST_F(DialogueTest, TheRefusedEntryKeepsAnAddressChangedBefore) {
  base = 0x280;
  fake::Type("FF\r");
  EXPECT_EQ(AskForBaseAddress(), 0x280);
}

TEST_F(DialogueTest, TheFramedPromptWaitsForTheEntry) {
  fake::Type("3");  // the entry is under way: no Enter yet
  EXPECT_THROW(AskForBaseAddress(), std::runtime_error);
  // The blue panel, edges included, and nothing around it.
  for (int row : {5, 12, 19}) {
    EXPECT_EQ(console::CellAt(5, row), kPanel) << row;
    EXPECT_EQ(console::CellAt(75, row), kPanel) << row;
    EXPECT_EQ(console::CellAt(4, row), kNormalBlank) << row;
    EXPECT_EQ(console::CellAt(76, row), kNormalBlank) << row;
  }
  for (int column : {5, 40, 75}) {
    EXPECT_EQ(console::CellAt(column, 4), kNormalBlank) << column;
    EXPECT_EQ(console::CellAt(column, 20), kNormalBlank) << column;
  }
  EXPECT_EQ(ScreenText(10, 10, 52), "Please enter the Base Address for your card (in hex)");
  EXPECT_EQ(ScreenText(10, 11, 23), "or press ENTER for 200.");
  EXPECT_EQ(ScreenText(10, 12, 2), ">3");
  EXPECT_EQ(console::CellAt(10, 10), (Cell{'P', console::WHITE, console::BLUE}));
  EXPECT_EQ(console::CellAt(11, 12), (Cell{'3', console::WHITE, console::BLUE}));  // the echo
  EXPECT_EQ(console::CursorColumn(), 12);
  EXPECT_EQ(console::CursorRow(), 12);
}

TEST_F(DialogueTest, BackspaceTakesTheEchoBackAndAFifthCharacterIsNotShown) {
  fake::Type("3F1\b0x5");
  EXPECT_THROW(AskForBaseAddress(), std::runtime_error);
  EXPECT_EQ(ScreenText(10, 12, 7), ">3F0x  ");
  EXPECT_EQ(console::CursorColumn(), 15);
  EXPECT_EQ(console::CellAt(15, 12), kPanel);
}

TEST_F(DialogueTest, BackspaceOnAnEmptyEntryLeavesThePrompt) {
  fake::Type("\b\b");
  EXPECT_THROW(AskForBaseAddress(), std::runtime_error);
  EXPECT_EQ(ScreenText(10, 12, 2), "> ");
  EXPECT_EQ(console::CursorColumn(), 11);
}

TEST_F(DialogueTest, ThePromptShowsTheAddressInForceBefore) {
  base = 0x2A0;
  fake::Type("\r");
  AskForBaseAddress();
  // The dialogue has cleared its panel; run it again to read the prompt.
  fake::Type("3");
  EXPECT_THROW(AskForBaseAddress(), std::runtime_error);
  EXPECT_EQ(ScreenText(10, 11, 23), "or press ENTER for 2A0.");
}

TEST_F(DialogueTest, AfterTheEntryTheScreenIsGreyOnBlackAndOneColumnShort) {
  fake::Type("\r");
  AskForBaseAddress();
  EXPECT_EQ(console::CellAt(1, 1), kGreyBlank);
  EXPECT_EQ(console::CellAt(79, 50), kGreyBlank);
  EXPECT_EQ(console::CellAt(40, 12), kGreyBlank);
  EXPECT_EQ(console::CellAt(80, 1), kNormalBlank);
  EXPECT_EQ(console::CursorColumn(), 1);
  EXPECT_EQ(console::CursorRow(), 1);
  console::clrscr();  // every later clear
  EXPECT_EQ(console::CellAt(79, 30), kGreyBlank);
  EXPECT_EQ(console::CellAt(80, 30), kNormalBlank);
}

TEST_F(DialogueTest, TheIntroductionStaysUntilAKey) {
  fake::Type("300\r");
  AskForBaseAddress();
  AskForStrictMode();
  EXPECT_EQ(ScreenText(1, 1, 16), "if (bLikeManual)");
  EXPECT_EQ(ScreenText(1, 4, 50), "  counts = (inportb(base)<<8)|(inportb(base+1));  ");
  EXPECT_THROW(ShowIntroduction(), std::runtime_error);  // no key typed yet
  const char* const rows[] = {
      "Kestrawl is at base address 300.",
      "",
      "",
      "This program takes 48-channels of data, six times.  ",
      "The first 3 columns take data using",
      "  counts = (inportb(base)<<8)|(inportb(base+1)) >> 4;",
      "The last 3 columns take data using",
      "  counts = (inportb(base))|(inportb(base+1)<<8); like the manual wants",
      "After the data has been taken for all columns a one second delay occurs",
      "then the process repeats.  Press ESC to exit.",
      "",
      "Press any key to start",
  };
  for (int i = 0; i < 12; ++i) {
    std::string row = rows[i];
    row.resize(79, ' ');
    EXPECT_EQ(ScreenText(1, i + 1, 79), row) << "row " << i + 1;
  }
  EXPECT_EQ(console::CellAt(1, 4), (Cell{'T', console::LIGHTGRAY, console::BLACK}));
  EXPECT_EQ(console::CursorColumn(), 23);
  EXPECT_EQ(console::CursorRow(), 12);
}

class IntroKeyTest : public DialogueTest, public ::testing::WithParamInterface<int> {};

// The key that starts the scan is the introduction's own: the first cycle still runs on
// the first range, and the program goes on to ESC.
TEST_P(IntroKeyTest, TheIntroductionKeyNeverReachesTheScan) {
  fake::Type("\r");
  fake::TypeAt(0, GetParam());
  fake::TypeAt(1096 * 1000 + 1000 * 1000, keyboard::kEsc);
  EXPECT_EQ(Main(options::Run{}, scan), 0);
  EXPECT_EQ(ScreenText(70, 13, 11), "Now:\3615V    ");
  EXPECT_EQ(ScreenText(1, 8, 18), "05 FF FF FFFF 0FFF");
  std::vector<std::string> rangeWrites;
  for (const std::string& line : fake::transcript)
    if (line.rfind("out 203", 0) == 0) rangeWrites.push_back(line);
  EXPECT_EQ(rangeWrites, std::vector<std::string>{fake::Out(0x203, 0)});
}

INSTANTIATE_TEST_SUITE_P(Keys, IntroKeyTest, ::testing::Values('g', 'G', kUp, ' ', '\r'),
                         [](const auto& info) { return fake::KeyName(info.param); });

TEST_F(DialogueTest, NoRegisterIsTouchedBeforeTheDialogueEnds) {
  fake::Type("300\r");
  fake::TypeAt(5000 * 1000, 'x');  // the introduction's key, five seconds later
  fake::TypeAt(5000 * 1000, keyboard::kEsc);
  EXPECT_EQ(Main(options::Run{}, scan), 0);
  ASSERT_GE(fake::transcript.size(), 4u);
  EXPECT_EQ(fake::transcript[0], fake::Key('3'));
  EXPECT_EQ(fake::transcript[4], fake::Key('x'));
  EXPECT_EQ(fake::transcript[5], "narrow 300 4");
  EXPECT_EQ(fake::transcript[6], fake::Out(0x303, 0));  // the new address from here on
  EXPECT_EQ(fake::transcript[7], fake::Delay(1000));
}

}  // namespace kestrawl
