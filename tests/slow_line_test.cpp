// The simulator on a terminal that cannot keep up, a pseudo-terminal of the test's own: one
// that takes nothing for seconds, and one read at a 9600-baud line's rate with its speed set
// so. The scan keeps its cycle either way (the recording's clock says so); what the line
// was not free for is never queued behind it, and ESC still ends the program with the last
// screen sent.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/temp_dir.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double MillisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class SlowLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.Make("slow"));
    record_ = dir_.File("readings.csv");
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  // The simulator in an 80 x 50 terminal whose line runs at `speed`, recording.
  void Start(speed_t speed) {
    winsize size{50, 80, 0, 0};
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    termios modes{};
    tcgetattr(slave_, &modes);
    cfsetospeed(&modes, speed);
    cfsetispeed(&modes, speed);
    tcsetattr(slave_, TCSANOW, &modes);
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      for (int fd = 0; fd < 3; ++fd) dup2(slave_, fd);
      setenv("TERM", "xterm-256color", 1);
      setenv("LANG", "C.UTF-8", 1);
      execl(KESTRAWL_SIM, "kestrawl-diag-sim", "--record", record_.c_str(),
            static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }

  // Reads the terminal for `ms`, at most `perSecond` bytes a second (0: all it gets);
  // returns how many bytes came. Notes the most that waited unread meanwhile.
  std::size_t Read(double ms, double perSecond = 0) {
    Clock::time_point start = Clock::now();
    std::size_t got = 0;
    while (MillisSince(start) < ms) {
      int waiting = 0;
      ioctl(master_, FIONREAD, &waiting);
      if (waiting > mostWaiting_) mostWaiting_ = waiting;
      double allowed =
          perSecond > 0 ? perSecond * MillisSince(start) / 1000 - static_cast<double>(got) : 1e9;
      if (allowed < 1) {
        usleep(2000);
        continue;
      }
      pollfd p{master_, POLLIN, 0};
      poll(&p, 1, 5);
      char bytes[4096];
      std::size_t want = allowed < sizeof bytes ? static_cast<std::size_t>(allowed) : sizeof bytes;
      ssize_t n = read(master_, bytes, want);
      if (n <= 0) continue;
      seen_.append(bytes, static_cast<std::size_t>(n));
      got += static_cast<std::size_t>(n);
    }
    return got;
  }

  void ReadUntil(const std::string& text, double perSecond = 0) {
    Clock::time_point start = Clock::now();
    while (seen_.find(text) == std::string::npos) {
      ASSERT_LT(MillisSince(start), 15000) << "no '" << text << "' on the terminal";
      Read(20, perSecond);
    }
  }

  void Type(const char* key) { ASSERT_EQ(write(master_, key, 1), 1); }

  // Through the dialogue to the scan's first rows.
  void ReachScan(double perSecond = 0) {
    ReadUntil("Base Address", perSecond);
    Type("\r");
    ReadUntil("Press any key", perSecond);
    Type(" ");
    ReadUntil("CH +0 +1 raw  >>4", perSecond);
  }

  // The recording's clock at each cycle's first row, found by the columns' names.
  std::vector<double> CycleStarts() {
    std::ifstream file(record_);
    std::string line;
    std::getline(file, line);
    std::vector<std::string> names = Fields(line);
    std::size_t seconds = names.size(), cycle = names.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == "seconds") seconds = i;
      if (names[i] == "scan_cycle" || names[i] == "cycle") cycle = i;
    }
    EXPECT_LT(seconds, names.size()) << "no seconds in " << line;
    EXPECT_LT(cycle, names.size()) << "no cycle in " << line;
    std::map<long, double> starts;
    while (std::getline(file, line)) {
      std::vector<std::string> fields = Fields(line);
      if (fields.size() <= std::max(seconds, cycle)) continue;
      starts.emplace(std::stol(fields[cycle]), std::stod(fields[seconds]));
    }
    std::vector<double> out;
    for (const auto& [n, at] : starts) out.push_back(at);
    return out;
  }

  // No field of a recording holds a comma.
  static std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    return fields;
  }

  // Every cycle from the `from`th on lasted its pauses and a little, never more.
  void ExpectCyclesKept(std::size_t from, std::size_t least) {
    std::vector<double> starts = CycleStarts();
    ASSERT_GE(starts.size(), from + least) << "the scan did not go on";
    for (std::size_t i = from + 1; i < starts.size(); ++i) {
      double period = starts[i] - starts[i - 1];
      EXPECT_GE(period, 1.096) << "cycle " << i + 1;
      EXPECT_LT(period, 1.15) << "cycle " << i + 1 << " waited for the terminal";
    }
  }

  // ESC ends the program with status 0 within `ms`, the line read as before.
  void ExpectEndByEscape(double ms, double perSecond = 0) {
    Type("\x1b");
    Clock::time_point start = Clock::now();
    int status = -1;
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      ASSERT_LT(MillisSince(start), ms) << "ESC did not end the program";
      Read(10, perSecond);
    }
    pid_ = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }

  test_dir::TempDir dir_;
  std::string record_;
  pid_t pid_ = -1;
  int master_ = -1, slave_ = -1;
  std::string seen_;
  int mostWaiting_ = 0;
};

TEST_F(SlowLineTest, ATerminalThatTakesNothingDoesNotHoldTheScan) {
  Start(B38400);
  ReachScan();
  Read(2500);
  std::size_t before = CycleStarts().size();
  // Output stopped, as flow control or a stalled connection stops it, for seven cycles.
  ASSERT_EQ(tcflow(slave_, TCOOFF), 0);
  usleep(8000 * 1000);
  ExpectCyclesKept(before, 6);
  ASSERT_EQ(tcflow(slave_, TCOON), 0);
  // What comes at once brings the terminal to the latest screen: at most the update under
  // way and one more, never the seven cycles' updates (some 950 bytes each) behind it.
  std::size_t caughtUp = Read(300);
  EXPECT_LT(caughtUp, 5000u);
  EXPECT_GT(caughtUp, 0u);
  ExpectEndByEscape(3000);
}

TEST_F(SlowLineTest, ALineSetSlowGetsOnlyWhatItCanSend) {
  constexpr double kLine = 960;  // 9600 baud, ten bits a byte
  Start(B9600);
  ReachScan(kLine);
  Read(3000, kLine);  // the first screen, drawn whole, goes out meanwhile
  std::size_t before = CycleStarts().size();
  mostWaiting_ = 0;
  Read(7000, kLine);
  ExpectCyclesKept(before, 5);
  // No more than about an update waits on the line: the screen is at most that far behind.
  EXPECT_LT(mostWaiting_, 2400) << "bytes queued on a 960-byte-a-second line";
  ExpectEndByEscape(3000, kLine);
}

}  // namespace
