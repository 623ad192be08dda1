// The host's keyboard on the real clock, fed through a pseudo-terminal of the test's own:
// keys typed while the program pauses are read as they arrive, so their timing is the
// typist's, not the program's; they wait in order, fifteen at most, with the bell for one
// more; and reading them never shortens or stretches a pause.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "keys/keys.hpp"
#include "platform/keyboard.hpp"
#include "platform/terminal/host.hpp"
#include "platform/terminal/wait.hpp"
#include "platform/timing.hpp"
#include "tests/fake_host.hpp"

namespace {

using fake_host::Clock;
using fake_host::MillisSince;

struct Typed {
  std::string bytes;
  unsigned ms;  // after the start
};

// Types each string at its time, from a child, while the caller goes on; the child stops
// when the caller ends. Returns its pid.
pid_t TypeLater(const std::vector<Typed>& keys) {
  pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    Clock::time_point start = Clock::now();
    for (const Typed& t : keys) {
      while (MillisSince(start) < t.ms) usleep(200);
      if (write(fake_host::TypistSide(), t.bytes.data(), t.bytes.size()) < 0) _exit(1);
    }
    _exit(0);
  }
  return child;
}

void Finish(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
}

std::vector<int> KeysWaiting() {
  std::vector<int> out;
  while (keyboard::kbhit()) out.push_back(keyboard::getch());
  return out;
}

class HostInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fake_host::UseHost();
    fake_host::TypistSide();
    tcflush(STDIN_FILENO, TCIFLUSH);
    terminal::Held().decoder.Reset(true);
    KeysWaiting();
    terminal::wait::Start();
  }
  void TearDown() override { terminal::wait::Stop(); }
};

// ESC, then Enter 200 ms later, both during the one-second pause, are two keys however late
// the program looks: a terminal read only when polled took them as one Alt key. The pause
// keeps its length while it reads them.
// Standard output given back to `screen`, and what went to the pipe `bell` meanwhile: the
// bells the keyboard rang.
std::string BellsRung(int bell[2], int screen) {
  dup2(screen, STDOUT_FILENO);
  close(screen);
  close(bell[1]);
  char rung[64];
  ssize_t n = read(bell[0], rung, sizeof rung);
  close(bell[0]);
  return std::string(rung, n > 0 ? static_cast<std::size_t>(n) : 0);
}

TEST_F(HostInputTest, KeysTypedDuringAPauseKeepTheirOwnTiming) {
  pid_t child = TypeLater({{"\x1b", 200}, {"\r", 400}});
  Clock::time_point start = Clock::now();
  timing::delay(1000);
  double took = MillisSince(start);
  Finish(child);
  EXPECT_GE(took, 1000.0);
  EXPECT_LT(took, 1020.0);
  EXPECT_EQ(KeysWaiting(), (std::vector<int>{keyboard::kEsc, '\r'}));
}

// The same while the scan writes its tables: the short pauses between conversions, then
// the long one.
TEST_F(HostInputTest, KeysTypedDuringShortPausesKeepTheirOwnTiming) {
  pid_t child = TypeLater({{"\x1b", 10}, {"b", 210}, {"\x1b[A", 250}});
  for (int i = 0; i < 96; ++i) timing::delay(1);
  timing::delay(1000);
  Finish(child);
  EXPECT_EQ(KeysWaiting(), (std::vector<int>{keyboard::kEsc, 'b', keyboard::kSpecialKey + 'A'}));
}

// A key whose bytes are still coming when the program polls is waited for, not split.
TEST_F(HostInputTest, APollWaitsForTheRestOfAKey) {
  pid_t child = TypeLater({{"\x1b[", 0}, {"1;5", 10}, {"C", 20}});
  usleep(5000);
  EXPECT_EQ(KeysWaiting(), (std::vector<int>{keyboard::kSpecialKey + 'C'}));
  Finish(child);
}

// ESC [ and a digit every 10 ms for three seconds, SIGTERM 100 ms in, and a poll meanwhile.
void PollThroughAStreamOfSequenceBytes() {
  std::vector<Typed> stream{{"\x1b[", 0}};
  for (unsigned ms = 10; ms < 3000; ms += 10) stream.push_back({"5", ms});
  TypeLater(stream);
  pid_t self = getpid();
  if (fork() == 0) {
    usleep(100 * 1000);
    kill(self, SIGTERM);
    _exit(0);
  }
  usleep(5000);
  keyboard::kbhit();
}

// A poll waiting for the rest of a sequence whose bytes keep coming still answers a signal
// at once: the poll ends by the signal, not by the sequence's bound (its 32 parameter
// bytes, some 320 ms in), after which the program would end of itself. The time is a loose
// bound only: the test's process starts anew for it, slowly on a loaded machine.
TEST_F(HostInputTest, ASignalEndsAPollWaitingForASequence) {
  Clock::time_point start = Clock::now();
  EXPECT_EXIT(fake_host::AsTheProgram(PollThroughAStreamOfSequenceBytes),
              testing::KilledBySignal(SIGTERM), "");
  EXPECT_LT(MillisSince(start), 1000.0);
}

// Seventeen keys at once: the first fifteen wait in order, the rest are dropped with the
// bell, and once keys are taken there is room again.
TEST_F(HostInputTest, FifteenKeysWaitAndOneMoreRingsTheBell) {
  int bell[2];
  ASSERT_EQ(pipe(bell), 0);
  int screen = dup(STDOUT_FILENO);
  dup2(bell[1], STDOUT_FILENO);
  pid_t child = TypeLater({{"abcdefghijklmnopq", 0}});
  Finish(child);
  timing::delay(20);
  EXPECT_EQ(BellsRung(bell, screen), "\a");

  std::vector<int> first = KeysWaiting();
  EXPECT_EQ(std::string(first.begin(), first.end()), "abcdefghijklmno");
  Finish(TypeLater({{"z", 0}}));
  timing::delay(5);
  EXPECT_EQ(KeysWaiting(), (std::vector<int>{'z'}));
}

// ESC is never lost and never waits behind other keys: it goes ahead of them, behind only
// an earlier ESC, and a full buffer drops the last key typed to make room for it.
struct EscCase {
  const char* name;
  std::vector<Typed> typed;
  std::vector<int> waiting;
  bool bell;
};

class EscAhead : public HostInputTest, public ::testing::WithParamInterface<EscCase> {};

std::vector<int> Keys(const std::string& s) {
  return std::vector<int>(s.begin(), s.end());
}

std::vector<int> EscThen(const std::string& s) {
  std::vector<int> keys{keyboard::kEsc};
  for (char c : s) keys.push_back(c);
  return keys;
}

TEST_P(EscAhead, EscActsFirst) {
  const EscCase& c = GetParam();
  int bell[2];
  ASSERT_EQ(pipe(bell), 0);
  int screen = dup(STDOUT_FILENO);
  dup2(bell[1], STDOUT_FILENO);
  pid_t child = TypeLater(c.typed);
  timing::delay(c.typed.back().ms + 100);
  Finish(child);
  // An ESC last typed is told from an Alt key when the keys are looked at.
  std::vector<int> waiting = KeysWaiting();
  EXPECT_EQ(BellsRung(bell, screen), c.bell ? "\a" : "");
  EXPECT_EQ(waiting, c.waiting);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EscAhead,
    ::testing::Values(
        EscCase{"AfterFifteenKeys",
                {{"abcdefghijklmno", 0}, {"\x1b", 60}},
                EscThen("abcdefghijklmn"),
                true},
        EscCase{"AfterTwoKeys", {{"ab", 0}, {"\x1b", 60}, {"c", 120}}, EscThen("abc"), false},
        EscCase{"AfterAnEsc",
                {{"a", 0}, {"\x1b", 60}, {"b", 120}, {"\x1b", 180}},
                (std::vector<int>{keyboard::kEsc, keyboard::kEsc, 'a', 'b'}),
                false},
        EscCase{"IntoFifteenEscs",
                {{"\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b\x1b", 0}, {"\x1b", 60}},
                std::vector<int>(15, keyboard::kEsc),
                false},
        EscCase{"NoEsc", {{"abcdefghijklmnop", 0}}, Keys("abcdefghijklmno"), true}),
    [](const ::testing::TestParamInfo<EscCase>& info) { return std::string(info.param.name); });

}  // namespace
