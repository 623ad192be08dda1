// The host's pauses and their endings, on the real clock and real signals, with the terminal
// replaced by a stand-in that only tells what was asked of it: a pause is never shorter
// than asked, shows the screen as often as the eye needs and no more, and survives a
// resize, and every ending signal, or a terminal that hangs up, ends the process at once
// with the terminal given back first.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/display.hpp"
#include "platform/report.hpp"
#include "platform/terminal/session.hpp"
#include "platform/terminal/wait.hpp"
#include "platform/timing.hpp"

namespace {

int refits = 0;
int presents = 0;

}  // namespace

namespace display {

bool Open() {
  return true;
}
void Present() {
  ++presents;
}
void PresentText() {
  ++presents;
}
void Refit() {
  ++refits;
}
void Close() {
  std::fprintf(stderr, "terminal given back\n");
  report::Hold(false);
}

}  // namespace display

namespace {

using Clock = std::chrono::steady_clock;

double MillisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sends `signal` to this process after `ms`, from a child, while the caller waits.
void SendLater(int signal, unsigned ms) {
  pid_t parent = getpid();
  if (fork() == 0) {
    usleep(ms * 1000);
    kill(parent, signal);
    _exit(0);
  }
}

// Standard input becomes a terminal whose other side is then closed: a hung-up terminal, as
// when the window or the ssh session goes away.
void HangUpStandardInput() {
  int controller = -1;
  int terminal = -1;
  ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
  dup2(terminal, STDIN_FILENO);
  close(terminal);
  close(controller);
}

// Standard input becomes a terminal of the test's own, whose other side stays open, so the
// waits see a live terminal whatever the test run's own standard input is (a closed pipe,
// /dev/null).
void GiveStandardInputATerminal() {
  static int controller = -1;
  if (controller >= 0) return;
  int terminal = -1;
  ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
  dup2(terminal, STDIN_FILENO);
  close(terminal);
}

class HostWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    GiveStandardInputATerminal();
    refits = 0;
  }
  void TearDown() override { terminal::wait::Stop(); }
};

TEST_F(HostWaitTest, APauseIsNeverShorterThanAsked) {
  terminal::wait::Start();
  for (unsigned ms : {1u, 2u, 7u, 30u}) {
    Clock::time_point start = Clock::now();
    timing::delay(ms);
    EXPECT_GE(MillisSince(start), ms) << ms << " ms";
  }
  Clock::time_point start = Clock::now();
  for (int i = 0; i < 50; ++i) timing::delay(1);
  EXPECT_GE(MillisSince(start), 50.0);
}

// What was written reaches the screen before every pause, however short.
TEST_F(HostWaitTest, TheScreenIsShownBeforeEveryPause) {
  terminal::wait::Start();
  presents = 0;
  timing::delay(100);
  timing::delay(1);
  timing::delay(120);
  for (int i = 0; i < 20; ++i) timing::delay(1);
  EXPECT_EQ(presents, 23);
}

TEST_F(HostWaitTest, AResizeIsRedrawnAtOnceAndThePauseGoesOn) {
  terminal::wait::Start();
  SendLater(SIGWINCH, 50);
  Clock::time_point start = Clock::now();
  timing::delay(300);
  EXPECT_GE(MillisSince(start), 300.0);
  EXPECT_EQ(refits, 1);
  int status = 0;
  wait(&status);
}

// The ending signals, each in the middle of a long pause: the terminal is given back, then
// the process dies of that signal, long before the pause would have ended.
TEST_F(HostWaitTest, AnEndingSignalEndsALongPauseAtOnce) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    Clock::time_point start = Clock::now();
    EXPECT_EXIT(
        {
          terminal::wait::Start();
          SendLater(signal, 50);
          timing::delay(10000);
        },
        testing::KilledBySignal(signal), "terminal given back");
    EXPECT_LT(MillisSince(start), 3000.0);
  }
}

// Outside a wait the signals are held, never lost: the next wait, however short, takes them.
TEST_F(HostWaitTest, ASignalBetweenWaitsEndsTheProgramAtTheNextWait) {
  EXPECT_EXIT(
      {
        terminal::wait::Start();
        std::raise(SIGTERM);
        std::fprintf(stderr, "still here\n");
        timing::delay(1);
        std::fprintf(stderr, "after the pause\n");
      },
      testing::KilledBySignal(SIGTERM), "still here\nterminal given back");
}

// Started as under nohup, it stays deaf to hang-ups.
TEST_F(HostWaitTest, AHangUpIgnoredAtTheStartStaysIgnored) {
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);
        terminal::wait::Start();
        std::raise(SIGHUP);
        timing::delay(5);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST_F(HostWaitTest, AHungUpTerminalEndsTheProgramAsAHangUpDoes) {
  EXPECT_EXIT(
      {
        HangUpStandardInput();
        terminal::wait::Start();
        timing::delay(10000);
      },
      testing::KilledBySignal(SIGHUP), "terminal given back");
}

TEST_F(HostWaitTest, AHungUpTerminalEndsTheProgramEvenWithHangUpsIgnored) {
  EXPECT_EXIT(
      {
        std::signal(SIGHUP, SIG_IGN);
        HangUpStandardInput();
        report::Hold(true);
        terminal::wait::Start();
        terminal::session::Wait(terminal::wait::kForever, true);
      },
      testing::ExitedWithCode(1), "terminal given back\n.*: the terminal went away");
}

}  // namespace
