// Recording while the screen runs, against the recording ports and the virtual clock: the
// program does on the card and on the screen exactly what it does without a recording,
// and the file holds the whole cycles it read.
#include "platform/files/recording.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "card/card.hpp"
#include "console/console.hpp"
#include "diag/diag.hpp"
#include "messages/exit_status.hpp"
#include "platform/keyboard.hpp"
#include "tests/fakes.hpp"
#include "tests/temp_dir.hpp"
#include "verdict/tally.hpp"

namespace {

// The verdict's tally the scans take their readings into, as the program's main owns one.
kestrawl::verdict::Tally tally;

constexpr std::uint64_t kMs = 1000;
constexpr std::uint64_t kCycle = 1096 * kMs;

struct Scan {
  std::vector<std::string> transcript;
  std::vector<std::string> screen;  // every row of the console
};

// Two whole cycles on the screen, ESC read after the third cycle's pause.
Scan ScanTwoCycles(kestrawl::Readings readings) {
  fake::Reset();
  console::textmode(console::C4350);
  console::clrscr();
  fake::SetPort(0x200, 0x50);
  fake::SetPort(0x201, 0x21);
  fake::TypeAt(2 * kCycle + 1000 * kMs, keyboard::kEsc);
  EXPECT_TRUE(kestrawl::ScanLoop(tally, readings));
  Scan run{fake::transcript, {}};
  for (int row = 1; row <= console::kRows; ++row)
    run.screen.push_back(fake::ScreenText(1, row, console::kColumns));
  return run;
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream file(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.Make("recording"));
    path = dir.File("cycles.csv");
  }
  void TearDown() override { recording::End(); }
  test_dir::TempDir dir;
  std::string path;
};

}  // namespace

TEST_F(RecordingTest, LeavesThePortsThePausesAndTheScreenAsTheyAre) {
  Scan plain = ScanTwoCycles(kestrawl::Readings::kShown);
  ASSERT_EQ(recording::Open(path.c_str(), false, false), exit_status::kRun);
  Scan recorded = ScanTwoCycles(kestrawl::Readings::kKept);
  recording::End();
  EXPECT_EQ(recorded.transcript, plain.transcript);
  EXPECT_EQ(recorded.screen, plain.screen);

  std::vector<std::string> lines = Lines(path);
  ASSERT_EQ(lines.size(), 1u + 2 * 96);
  // The time of day and the run are the host's; the rest is the scan's.
  auto rest = [&](std::size_t i) { return lines[i].substr(lines[i].find(',', 25) + 1); };
  EXPECT_EQ(rest(1),
            "1.001,1,0,\xC2\xB1"
            "5V,high-first,0,0x50,0x21,0x5021,0x0502,1282,0x200,-1.87012,0,\r");
  EXPECT_EQ(rest(48 + 1),
            "1.049,1,0,\xC2\xB1"
            "5V,manual,0,0x50,0x21,0x2150,0x0215,533,0x200,-3.69873,0,\r");
  EXPECT_EQ(rest(2 * 96),
            "2.192,2,0,\xC2\xB1"
            "5V,manual,47,0x50,0x21,0x2150,0x0215,533,0x200,-3.69873,0,\r");
  // One run, named by this process; its time of day goes on with the scan's seconds.
  std::string run = lines[1].substr(25, lines[1].find(',', 25) - 25);
  EXPECT_EQ(run.substr(run.find('-')), "-" + std::to_string(getpid())) << run;
  for (std::size_t i = 1; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].substr(25, run.size() + 1), run + ",") << lines[i];
  auto millisOfDay = [&](std::size_t i) {
    const std::string& t = lines[i];
    EXPECT_EQ(t.substr(23, 2), "Z,") << t;
    return ((std::stoi(t.substr(11, 2)) * 60 + std::stoi(t.substr(14, 2))) * 60 +
            std::stoi(t.substr(17, 2))) *
               1000 +
           std::stoi(t.substr(20, 3));
  };
  constexpr int kDay = 86400000;
  EXPECT_EQ((millisOfDay(2 * 96) - millisOfDay(1) + kDay) % kDay, 2192 - 1001);
}

// A run without a terminal makes the screen's cycle, keys left out, and ends on a whole
// cycle written.
TEST_F(RecordingTest, CyclesWithoutATerminalAreTheScreensCycles) {
  Scan screen = ScanTwoCycles(kestrawl::Readings::kKept);
  std::vector<std::string> withoutKeys;
  for (const std::string& line : screen.transcript)
    if (line.rfind("key", 0) != 0) withoutKeys.push_back(line);
  withoutKeys.pop_back();  // the third cycle's pause, before the ESC

  fake::Reset();
  fake::SetPort(0x200, 0x50);
  fake::SetPort(0x201, 0x21);
  ASSERT_EQ(recording::Open(path.c_str(), false, false), exit_status::kRun);
  EXPECT_TRUE(kestrawl::ScanCycles(tally, 2));
  recording::End();
  EXPECT_EQ(fake::transcript, withoutKeys);
  EXPECT_EQ(Lines(path).size(), 1u + 2 * 96);
}

TEST_F(RecordingTest, AFailedWriteStopsTheScanAndSaysSo) {
  ASSERT_EQ(recording::Open("/dev/full", false, false), exit_status::kRun);
  testing::internal::CaptureStderr();
  fake::Reset();
  fake::TypeAt(5 * kCycle, keyboard::kEsc);
  EXPECT_FALSE(kestrawl::ScanLoop(tally, kestrawl::Readings::kKept));
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("writing '/dev/full' failed: No space left on device; it holds no whole "
                      "cycle"),
            std::string::npos)
      << said;
  // It stopped in the second cycle's pause, right after the first cycle.
  EXPECT_EQ(fake::transcript.size(), 1u + 2 * 48 * 5);
}
