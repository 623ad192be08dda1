// The whole program on the simulated card, configured from its command line, with the
// virtual clock and scripted keys: what the rows of both tables show for each condition of
// the card a technician can ask the simulator for.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "card/card.hpp"
#include "diag/diag.hpp"
#include "diag/run.hpp"
#include "platform/keyboard.hpp"
#include "tests/fakes.hpp"

// Inside the namespace, uint is the card's 16-bit type rather than the C library's.
namespace kestrawl {

namespace {

using Args = std::vector<std::string>;

// The scan's run, its verdict's tally and recording, as the program's main owns one.
Scan scan;

constexpr std::uint64_t kMs = 1000;
constexpr std::uint64_t kCycle = 1096 * kMs;
constexpr int kLeftColumn = 1;
constexpr int kRightColumn = 40;
constexpr int kRowLength = 18;

std::string LeftRow(uint ch) {
  return fake::ScreenText(kLeftColumn, static_cast<int>(ch) + 3, kRowLength);
}
std::string RightRow(uint ch) {
  return fake::ScreenText(kRightColumn, static_cast<int>(ch) + 3, kRowLength);
}

// The program as the technician starts it: the command line, the dialogue's entry ("" for
// Enter alone), a space for the introduction, any `keys` for the scan, and ESC once a full
// cycle has been drawn after them.
void RunProgram(const Args& args, const std::string& entry = "", const std::string& keys = "") {
  fake::Reset();
  std::vector<std::string> words{"kestrawl-diag-sim"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  options::Run run = options::Parse(static_cast<int>(words.size()), argv.data());
  ASSERT_EQ(run.exitNow, exit_status::kRun);
  fake::Type(entry + "\r " + keys);
  fake::TypeAt(kCycle + 1000 * kMs, keyboard::kEsc);
  ASSERT_EQ(Main(run, scan), 0);
}

struct Row {
  uint channel;
  const char* left;
  const char* right;
};

struct BenchCase {
  const char* name;
  Args args;
  const char* entry;  // what the technician types in the dialogue
  std::vector<Row> rows;
};

const std::vector<Row> kHealthy = {
    {0, "00 A0 07 A007 0A00", "00 A0 07 07A0 007A"},
    {5, "05 40 21 4021 0402", "05 40 21 2140 0214"},
    {47, "47 50 F8 50F8 050F", "47 50 F8 F850 0F85"},
};
const std::vector<Row> kEmptyBus = {
    {0, "00 FF FF FFFF 0FFF", "00 FF FF FFFF 0FFF"},
    {5, "05 FF FF FFFF 0FFF", "05 FF FF FFFF 0FFF"},
    {47, "47 FF FF FFFF 0FFF", "47 FF FF FFFF 0FFF"},
};

const BenchCase kCases[] = {
    // The manual's order: the right table is the smooth ramp.
    {"manual", {"--noise", "0"}, "", kHealthy},
    // +0 holds the high byte: the left table is the plausible one.
    {"swapped",
     {"--noise", "0", "--byte-order", "swapped"},
     "",
     {
         {0, "00 07 A0 07A0 007A", "00 07 A0 A007 0A00"},
         {5, "05 21 40 2140 0214", "05 21 40 4021 0402"},
         {47, "47 F8 50 F850 0F85", "47 F8 50 50F8 050F"},
     }},
    // The tag fills the low nibble the >>4 column drops: only raw shows it.
    {"tag",
     {"--noise", "0", "--channel-tag"},
     "",
     {
         {0, "00 A0 07 A007 0A00", "00 A0 07 07A0 007A"},
         {5, "05 45 21 4521 0452", "05 45 21 2145 0214"},
         {47, "47 5F F8 5FF8 05FF", "47 5F F8 F85F 0F85"},
     }},
    {"tag swapped",
     {"--noise", "0", "--channel-tag", "--byte-order", "swapped"},
     "",
     {
         {5, "05 21 45 2145 0214", "05 21 45 4521 0452"},
         {47, "47 F8 5F F85F 0F85", "47 F8 5F 5FF8 05FF"},
     }},
    // Line 0 is bit 0 of +0, line 12 bit 4 of +1, on every channel.
    {"stuck bits",
     {"--noise", "0", "--stuck-bit", "0", "--stuck-bit", "12"},
     "",
     {
         {0, "00 A1 17 A117 0A11", "00 A1 17 17A1 017A"},
         {5, "05 41 31 4131 0413", "05 41 31 3141 0314"},
         {47, "47 51 F8 51F8 051F", "47 51 F8 F851 0F85"},
     }},
    // The stuck line stays on +0 whatever the byte order put there, and over the tag.
    {"stuck bit over tag and swapped order",
     {"--noise", "0", "--channel-tag", "--byte-order", "swapped", "--stuck-bit", "3"},
     "",
     {
         {0, "00 0F A0 0FA0 00FA", "00 0F A0 A00F 0A00"},
         {5, "05 29 45 2945 0294", "05 29 45 4529 0452"},
         {47, "47 F8 5F F85F 0F85", "47 F8 5F 5FF8 05FF"},
     }},
    // Full scale on the dead inputs; the neighbours as they were.
    {"dead channels",
     {"--noise", "0", "--dead-channel", "5", "--dead-channel", "47"},
     "",
     {
         {0, "00 A0 07 A007 0A00", "00 A0 07 07A0 007A"},
         {4, "04 20 1C 201C 0201", "04 20 1C 1C20 01C2"},
         {5, "05 F0 FF F0FF 0F0F", "05 F0 FF FFF0 0FFF"},
         {6, "06 60 26 6026 0602", "06 60 26 2660 0266"},
         {47, "47 F0 FF F0FF 0F0F", "47 F0 FF FFF0 0FFF"},
     }},
    {"dead channel with tag",
     {"--noise", "0", "--dead-channel", "5", "--channel-tag"},
     "",
     {{5, "05 F5 FF F5FF 0F5F", "05 F5 FF FFF5 0FFF"}}},
    // Another base, given in the dialogue as on the real machine.
    {"another base entered", {"--noise", "0", "--card-base", "300"}, "300", kHealthy},
    {"highest base entered", {"--noise", "0", "--card-base", "0x3F0"}, "3f0", kHealthy},
    {"lowest base entered", {"--noise", "0", "--card-base", "100"}, "0100", kHealthy},
    // The program reads where no card answers: the empty bus, in both orders.
    {"another base not entered", {"--noise", "0", "--card-base", "300"}, "", kEmptyBus},
    {"wrong address entered", {"--noise", "0"}, "300", kEmptyBus},
    {"refused entry keeps the default", {"--noise", "0", "--card-base", "300"}, "3F1", kEmptyBus},
};

void PrintTo(const BenchCase& c, std::ostream* os) {
  *os << c.name;
}

class BenchTest : public ::testing::TestWithParam<BenchCase> {};

TEST_P(BenchTest, TheRowsShowTheCard) {
  const BenchCase& c = GetParam();
  RunProgram(c.args, c.entry);
  for (const Row& row : c.rows) {
    EXPECT_EQ(LeftRow(row.channel), row.left) << "left table";
    EXPECT_EQ(RightRow(row.channel), row.right) << "right table";
  }
}

INSTANTIATE_TEST_SUITE_P(Conditions, BenchTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BenchCase>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c)
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           return name;
                         });

std::vector<std::string> AllRows() {
  std::vector<std::string> rows;
  for (uint ch = 0; ch < 48; ++ch) {
    rows.push_back(LeftRow(ch));
    rows.push_back(RightRow(ch));
  }
  return rows;
}

// The 12-bit reading of a right-table row.
int Reading(const std::string& row) {
  return std::stoi(row.substr(14, 4), nullptr, 16);
}

TEST(BenchWrongAddress, EveryRowReadsTheEmptyBus) {
  RunProgram({"--card-base", "280"});
  for (uint ch = 0; ch < 48; ++ch) {
    std::string tail = " FF FF FFFF 0FFF";
    EXPECT_EQ(LeftRow(ch).substr(2), tail) << "channel " << ch;
    EXPECT_EQ(RightRow(ch).substr(2), tail) << "channel " << ch;
  }
}

TEST(BenchNoise, TheSameSeedGivesTheSameScreenAndAnotherSeedAnother) {
  RunProgram({"--seed", "42"});
  std::vector<std::string> first = AllRows();
  RunProgram({"--seed", "42"});
  EXPECT_EQ(AllRows(), first);
  RunProgram({"--seed", "43"});
  EXPECT_NE(AllRows(), first);
  RunProgram({"--seed", "0"});
  EXPECT_NE(AllRows(), first);
}

// Every conversion draws its noise, an open input's too, so a dead channel leaves the noise
// of the others as it was.
TEST(BenchNoise, ADeadChannelLeavesTheOthersNoiseAsItWas) {
  RunProgram({"--seed", "42"});
  std::vector<std::string> healthy = AllRows();
  RunProgram({"--seed", "42", "--dead-channel", "5"});
  std::vector<std::string> dead = AllRows();
  for (std::size_t i = 0; i < healthy.size(); ++i) {
    if (i / 2 == 5) continue;
    EXPECT_EQ(dead[i], healthy[i]);
  }
  EXPECT_EQ(dead[11], "05 F0 FF FFF0 0FFF");
}

TEST(BenchNoise, TheReadingsStayWithinTheNoiseOfTheSteadyCard) {
  RunProgram({"--noise", "0"});
  std::vector<std::string> steady = AllRows();
  RunProgram({"--noise", "3", "--seed", "9"});
  std::vector<std::string> noisy = AllRows();
  int differing = 0;
  for (std::size_t i = 1; i < steady.size(); i += 2) {
    int spread = Reading(noisy[i]) - Reading(steady[i]);
    EXPECT_LE(std::abs(spread), 3) << noisy[i];
    differing += spread != 0;
  }
  EXPECT_GT(differing, 0);
}

TEST(BenchRanges, ADeadChannelReadsFullScaleOnEveryRange) {
  for (char key = 'a'; key <= 'i'; ++key) {
    RunProgram({"--noise", "0", "--dead-channel", "20"}, "", std::string(1, key));
    EXPECT_EQ(fake::ScreenText(70, 13, 11).rfind(std::string("Now:") + RangeName(key - 'a'), 0),
              0u);
    EXPECT_EQ(RightRow(20), "20 F0 FF FFF0 0FFF") << key;
  }
}

}  // namespace

}  // namespace kestrawl
