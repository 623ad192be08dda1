// Recording while the screen runs, against the recording ports and the virtual clock: the
// program does on the card and on the screen exactly what it does without a recording,
// and the file holds the whole cycles it read. A cycle handed to the recording is handed
// on to the verdict once the recording holds it, and only then.
#include "platform/files/recording.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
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
#include "platform/timing.hpp"
#include "tests/fakes.hpp"
#include "tests/temp_dir.hpp"

namespace {

// The scan's run, its verdict's tally and recording, as the program's main owns one.
kestrawl::Scan scan;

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
  EXPECT_TRUE(kestrawl::ScanLoop(scan, readings));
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

// A cycle of 96 readings, a millisecond apart from the scan's start.
kestrawl::Cycle CycleOf(std::uint32_t number) {
  kestrawl::Cycle cycle;
  cycle.Begin(number);
  std::uint64_t start = timing::NowMicros();
  for (int i = 0; i < kestrawl::kCycleReadings; ++i) {
    kestrawl::Reading r;
    r.channel = static_cast<std::uint8_t>(i % kestrawl::kChannels);
    r.base = 0x200;
    r.order = kestrawl::OrderOf(i / kestrawl::kChannels);
    cycle.Add(r, start + 1000 * static_cast<std::uint64_t>(i));
  }
  return cycle;
}

// What the verdict was handed, and what the recording's target held by then.
struct Handed {
  int times = 0;
  bool rowTimes = false;  // each reading's time of day, a millisecond apart
  long long held = -1;    // the bytes the target held when the verdict had the cycle
  int watched = -1;       // a descriptor to tell those bytes by: a file's, a pipe's end
  void Take(const kestrawl::Cycle& cycle, const std::uint64_t* at) {
    ++times;
    rowTimes = at != nullptr && cycle.count == kestrawl::kCycleReadings &&
               at[cycle.count - 1] - at[0] == static_cast<std::uint64_t>(cycle.count - 1);
    struct stat st;
    int queued = 0;
    if (watched >= 0 && fstat(watched, &st) == 0)
      held = S_ISREG(st.st_mode)                      ? st.st_size
             : ioctl(watched, FIONREAD, &queued) == 0 ? queued
                                                      : -1;
  }
};

void Hand(const kestrawl::Cycle& cycle, const std::uint64_t* times, void* handed) {
  static_cast<Handed*>(handed)->Take(cycle, times);
}

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.Make("recording"));
    path = dir.File("cycles.csv");
  }
  void TearDown() override { recording::End(scan.recording); }
  test_dir::TempDir dir;
  std::string path;
};

}  // namespace

TEST_F(RecordingTest, LeavesThePortsThePausesAndTheScreenAsTheyAre) {
  Scan plain = ScanTwoCycles(kestrawl::Readings::kShown);
  ASSERT_EQ(recording::Open(scan.recording, path.c_str(), false, false), exit_status::kRun);
  Scan recorded = ScanTwoCycles(kestrawl::Readings::kKept);
  recording::End(scan.recording);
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
  // One run, named by this process and a random part; its time of day goes on with the
  // scan's seconds.
  std::string run = lines[1].substr(25, lines[1].find(',', 25) - 25);
  EXPECT_EQ(run.substr(run.find('-'), run.rfind('-') - run.find('-')),
            "-" + std::to_string(getpid()))
      << run;
  EXPECT_EQ(run.size() - run.rfind('-'), 7u) << run;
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
  ASSERT_EQ(recording::Open(scan.recording, path.c_str(), false, false), exit_status::kRun);
  EXPECT_TRUE(kestrawl::ScanCycles(scan, 2));
  recording::End(scan.recording);
  EXPECT_EQ(fake::transcript, withoutKeys);
  EXPECT_EQ(Lines(path).size(), 1u + 2 * 96);
}

TEST_F(RecordingTest, AFailedWriteStopsTheScanAndSaysSo) {
  ASSERT_EQ(recording::Open(scan.recording, "/dev/full", false, false), exit_status::kRun);
  testing::internal::CaptureStderr();
  fake::Reset();
  fake::TypeAt(5 * kCycle, keyboard::kEsc);
  EXPECT_FALSE(kestrawl::ScanLoop(scan, kestrawl::Readings::kKept));
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("writing '/dev/full' failed: No space left on device; it holds no whole "
                      "cycle"),
            std::string::npos)
      << said;
  // It stopped in the second cycle's pause, right after the first cycle.
  EXPECT_EQ(fake::transcript.size(), 1u + 2 * 48 * 5);
}

// Where the recording goes decides when the verdict has the cycle: nowhere, at once, with
// the times of day a row would have given (so that a verdict alone says when); a file, once the file holds it whole; a pipe, before its reader has any of
// it, since the reader takes what it takes and a signal may cut a stalled write short.
TEST_F(RecordingTest, TheVerdictHasTheCycleOnceTheRecordingHoldsIt) {
  std::string fifo = dir.File("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  enum class By { kNothing, kNone, kAll };  // what the target held when the verdict had it
  struct Case {
    const char* target;
    const char* file;
    bool rowTimes;
    By held;
  };
  const Case cases[] = {
      {"nowhere", nullptr, true, By::kNothing},
      {"a file", path.c_str(), true, By::kAll},
      {"a pipe", fifo.c_str(), true, By::kNone},
  };
  for (const Case& c : cases) {
    recording::Recording& r = scan.recording;
    ASSERT_EQ(recording::Open(r, c.file, false, false), exit_status::kRun) << c.target;
    recording::Begin(r);
    Handed handed;
    handed.watched = c.file == fifo.c_str() ? reader : r.out.fd;
    EXPECT_TRUE(recording::Write(r, CycleOf(1), Hand, &handed)) << c.target;
    EXPECT_EQ(handed.times, 1) << c.target;
    EXPECT_EQ(handed.rowTimes, c.rowTimes) << c.target;
    Handed after;  // the target once Write is done: a cycle's rows, or nowhere to see
    after.watched = handed.watched;
    after.Take(CycleOf(1), nullptr);
    EXPECT_EQ(after.held > 1000, c.held != By::kNothing) << c.target;
    long long expected = c.held == By::kAll ? after.held : c.held == By::kNone ? 0 : -1;
    EXPECT_EQ(handed.held, expected) << c.target;
    EXPECT_TRUE(recording::End(r)) << c.target;
  }
  close(reader);
}

// A write that fails still leaves a device's cycle with the verdict, which had it first; a
// file another program changed holds no more cycles, and the verdict is handed none.
TEST_F(RecordingTest, ACycleTheFileDoesNotHoldIsNotTheVerdicts) {
  recording::Recording& r = scan.recording;
  testing::internal::CaptureStderr();
  ASSERT_EQ(recording::Open(r, "/dev/full", false, false), exit_status::kRun);
  recording::Begin(r);
  Handed full;
  EXPECT_FALSE(recording::Write(r, CycleOf(1), Hand, &full));
  EXPECT_EQ(full.times, 1);
  recording::End(r);

  ASSERT_EQ(recording::Open(r, path.c_str(), false, false), exit_status::kRun);
  recording::Begin(r);
  Handed first, second;
  EXPECT_TRUE(recording::Write(r, CycleOf(1), Hand, &first));
  ASSERT_EQ(truncate(path.c_str(), 10), 0);
  EXPECT_TRUE(recording::Write(r, CycleOf(2), Hand, &second));
  EXPECT_FALSE(recording::End(r));
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(first.times, 1);
  EXPECT_EQ(second.times, 0);
  EXPECT_NE(said.find("stopped before cycle 2: the file was cut"), std::string::npos) << said;
}
