// The host's pauses and their endings, on the real clock and real signals, with the terminal
// replaced by a stand-in that only tells what was asked of it: a pause is never shorter
// than asked, shows the screen in frames, as often as the eye needs and no more, and
// survives a resize, and every ending signal, or a terminal that hangs up, cuts the wait
// short at once and is handed to the caller, which ends the process with the terminal
// given back first; a terminal that stops taking output cannot hold the ending up, and a
// crash leaves the terminal's modes as they were.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "messages/messages.hpp"
#include "platform/keyboard.hpp"
#include "platform/terminal/host.hpp"
#include "platform/terminal/session.hpp"
#include "platform/terminal/wait.hpp"
#include "platform/timing.hpp"
#include "tests/fake_host.hpp"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps SIGSEGV to itself unless told to let a handler of ours in first;
// ours then hands the crash on to it.
extern "C" const char* __asan_default_options() {
  return "allow_user_segv_handler=1";
}
#endif

namespace {

using fake_host::AsTheProgram;
using fake_host::Clock;
using fake_host::closeHangs;
using fake_host::MillisSince;
using fake_host::refitAt;
using fake_host::refits;
using fake_host::shownAt;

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

class HostWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fake_host::UseHost();
    fake_host::TypistSide();
    fake_host::ResetScreen();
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

constexpr std::uint64_t kFrame = 16000000;  // ns

// The scan's rhythm: a row written, then 1 ms. A pause shows the screen when a frame or
// more has passed since the last showing, and only then, so a row is never more than a
// frame behind and the terminal gets at most one update a frame. Judged against the times
// the pauses began, so that a busy machine's late wake-ups do not count against the rule.
TEST_F(HostWaitTest, ShortPausesShowTheScreenOnceAFrame) {
  terminal::wait::Start();
  timing::delay(20);  // a long pause shows, and starts the count
  ASSERT_FALSE(shownAt.empty());
  std::uint64_t lastShown = shownAt.back();
  std::uint64_t lastShowingBegan = lastShown;
  int showings = 0;
  for (int i = 0; i < 200; ++i) {
    std::uint64_t began = terminal::wait::Now();
    std::size_t before = shownAt.size();
    timing::delay(1);
    bool shown = shownAt.size() > before;
    if (began >= lastShown + kFrame) {
      EXPECT_TRUE(shown) << "pause " << i << " left a frame unshown";
    }
    if (!shown) continue;
    EXPECT_GE(shownAt.back() - lastShowingBegan, kFrame) << "pause " << i << " showed early";
    lastShown = shownAt.back();
    lastShowingBegan = began;
    ++showings;
  }
  EXPECT_GE(showings, 5);
}

// However recent the last showing, the screen is up to date before a person or the cycle's
// second is waited for.
TEST_F(HostWaitTest, APauseOfAFrameOrMoreAndAKeyWaitAlwaysShow) {
  terminal::wait::Start();
  timing::delay(16);
  timing::delay(1);  // a frame after the last showing: shows
  std::size_t before = shownAt.size();
  timing::delay(1);  // within the frame: nothing
  EXPECT_EQ(shownAt.size(), before);
  timing::delay(16);
  EXPECT_EQ(shownAt.size(), before + 1);

  ASSERT_EQ(write(fake_host::TypistSide(), "k", 1), 1);
  EXPECT_EQ(keyboard::getch(), 'k');
  EXPECT_EQ(shownAt.size(), before + 2);
}

// A screen sent whole once a cycle: its short pauses show nothing however long they run,
// and the cycle's pause, or a short one of the full screen's after them, shows it at once.
TEST_F(HostWaitTest, UnshownPausesShowNothingAndTheNextPauseShows) {
  terminal::wait::Start();
  for (unsigned after : {1u, 16u}) {
    timing::delay(16);
    std::size_t before = shownAt.size();
    Clock::time_point start = Clock::now();
    for (int i = 0; i < 40; ++i) timing::delayUnshown(1);
    EXPECT_GE(MillisSince(start), 40.0);
    EXPECT_EQ(shownAt.size(), before) << "an unshown pause showed";
    timing::delay(after);
    EXPECT_EQ(shownAt.size(), before + 1) << "a pause of " << after << " ms after them";
  }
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

// The ending signals, and any other whose default ends a process, each in the middle of a
// long pause: the terminal is given back, then the process dies of that signal, long before
// the pause would have ended.
TEST_F(HostWaitTest, AnEndingSignalEndsALongPauseAtOnce) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE, SIGALRM, SIGRTMIN}) {
    SCOPED_TRACE(strsignal(signal));
    Clock::time_point start = Clock::now();
    EXPECT_EXIT(AsTheProgram([signal] {
                  rlimit none{};
                  setrlimit(RLIMIT_CORE, &none);  // SIGQUIT dumps core
                  terminal::wait::Start();
                  SendLater(signal, 50);
                  timing::delay(10000);
                }),
                testing::KilledBySignal(signal), "terminal given back");
    EXPECT_LT(MillisSince(start), 3000.0);
  }
}

// The short pauses of the scan are single sleeps; a signal still cuts one short, and a
// resize is answered before the next frame is due.
TEST_F(HostWaitTest, SignalsAreAnsweredDuringShortPauses) {
  EXPECT_EXIT(AsTheProgram([] {
                terminal::wait::Start();
                SendLater(SIGTERM, 30);
                for (;;) timing::delay(1);
              }),
              testing::KilledBySignal(SIGTERM), "terminal given back");

  terminal::wait::Start();
  int sent[2];
  ASSERT_EQ(pipe(sent), 0);
  pid_t parent = getpid();
  if (fork() == 0) {
    usleep(30000);
    kill(parent, SIGWINCH);
    std::uint64_t at = terminal::wait::Now();  // after: a late sender does not count
    ssize_t ignored = write(sent[1], &at, sizeof at);
    (void)ignored;
    _exit(0);
  }
  for (int i = 0; i < 100; ++i) timing::delay(1);
  std::uint64_t at = 0;
  ASSERT_EQ(read(sent[0], &at, sizeof at), static_cast<ssize_t>(sizeof at));
  EXPECT_EQ(refits, 1);
  EXPECT_LT(refitAt, at + kFrame);
  close(sent[0]);
  close(sent[1]);
  wait(nullptr);
}

// The wait ends nothing itself: it hands the ending to its caller, with the signal, and the
// caller's own code runs on. Nothing after the cut-short pause runs.
TEST_F(HostWaitTest, AnEndingIsHandedToTheCallerWithItsSignal) {
  EXPECT_EXIT(
      {
        terminal::wait::Start();
        SendLater(SIGTERM, 50);
        try {
          timing::delay(10000);
          std::fprintf(stderr, "after the pause\n");
        } catch (const ending::Ended& ended) {
          std::fprintf(stderr, "ended by signal %d\n", ended.signal);
          std::exit(3);
        }
      },
      testing::ExitedWithCode(3), "^ended by signal 15\n$");
}

// Outside a wait a signal is noted, never lost: the next wait, however short, takes it.
TEST_F(HostWaitTest, ASignalBetweenWaitsEndsTheProgramAtTheNextWait) {
  EXPECT_EXIT(AsTheProgram([] {
                terminal::wait::Start();
                std::raise(SIGTERM);
                std::fprintf(stderr, "still here\n");
                timing::delay(1);
                std::fprintf(stderr, "after the pause\n");
              }),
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
  EXPECT_EXIT(AsTheProgram([] {
                HangUpStandardInput();
                terminal::wait::Start();
                timing::delay(10000);
              }),
              testing::KilledBySignal(SIGHUP), "terminal given back");
}

TEST_F(HostWaitTest, AHungUpTerminalEndsTheProgramEvenWithHangUpsIgnored) {
  EXPECT_EXIT(AsTheProgram([] {
                std::signal(SIGHUP, SIG_IGN);
                HangUpStandardInput();
                messages::Hold();
                terminal::wait::Start();
                terminal::session::Wait(terminal::wait::kForever, true);
              }),
              testing::ExitedWithCode(1), "terminal given back\n.*: the terminal went away");
}

// A child on a terminal of its own, which the test can stall, hang up and look at.
struct Child {
  pid_t pid = -1;
  int controller = -1;
  int terminal = -1;  // the child's side, kept open here to read its modes
  termios modesAtStart{};
};

// Runs `body` in a child whose standard input, output and error are a new terminal; the
// child starts the wait and makes the terminal raw, as the screen would.
template <typename Body>
Child RunOnTerminal(Body body) {
  Child child;
  if (openpty(&child.controller, &child.terminal, nullptr, nullptr, nullptr) != 0) return child;
  tcgetattr(child.terminal, &child.modesAtStart);
  child.pid = fork();
  if (child.pid == 0) {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(child.terminal, fd);
    close(child.controller);
    close(child.terminal);
    rlimit none{};
    setrlimit(RLIMIT_CORE, &none);
    terminal::wait::Start();
    termios raw = child.modesAtStart;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    AsTheProgram(body);
    _exit(0);
  }
  return child;
}

// Waits for the child to end; returns its status and sets `ms` to how long that took.
int Reap(const Child& child, double& ms) {
  Clock::time_point start = Clock::now();
  int status = 0;
  waitpid(child.pid, &status, 0);
  ms = MillisSince(start);
  return status;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

void ExpectModesAsAtStart(const Child& child) {
  termios now{};
  tcgetattr(child.terminal, &now);
  EXPECT_TRUE(SameModes(now, child.modesAtStart)) << "the terminal was left raw";
}

void CloseTerminal(Child& child) {
  close(child.controller);
  close(child.terminal);
}

// The terminal stops taking output (as with Scroll Lock, flow control or a stalled
// connection) and the program is sent SIGTERM: whether it was writing then, waiting, or
// drawing its last screen, it ends at once, of SIGTERM, with the terminal's modes back.
TEST_F(HostWaitTest, AStalledTerminalCannotHoldAnEndingUp) {
  struct Case {
    const char* state;
    void (*body)();
  };
  const Case cases[] = {
      {"writing",
       [] {
         terminal::wait::BeginOutput();
         char screenful[4096];
         std::memset(screenful, 'x', sizeof screenful);
         for (;;) {
           ssize_t ignored = write(STDOUT_FILENO, screenful, sizeof screenful);
           (void)ignored;
         }
       }},
      {"waiting", [] { timing::delay(10000); }},
      {"drawing the last screen",
       [] {
         closeHangs = true;
         timing::delay(10000);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    Child child = RunOnTerminal(c.body);
    ASSERT_GT(child.pid, 0);
    // The last case's terminal still takes output: only its stand-in screen hangs.
    if (std::strcmp(c.state, "drawing the last screen") != 0) tcflow(child.terminal, TCOOFF);
    usleep(100000);
    kill(child.pid, SIGTERM);
    double ms = 0;
    int status = Reap(child, ms);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
    EXPECT_LT(ms, 500.0);
    ExpectModesAsAtStart(child);
    tcflow(child.terminal, TCOON);
    CloseTerminal(child);
  }
}

// A crash gives the terminal's modes back and stays the crash it is: the same signal, with
// the handler that was there before (under the sanitizers, theirs, which reports it).
TEST_F(HostWaitTest, ACrashGivesTheModesBackAndStaysACrash) {
  struct Case {
    int signal;
    void (*body)();
  };
  const Case cases[] = {
      {SIGABRT, [] { std::abort(); }},
      {SIGSEGV,
       [] {
         // A page that may not be written, which no sanitizer checks before the store.
         void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
         *static_cast<volatile int*>(page) = 1;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    Child child = RunOnTerminal(c.body);
    ASSERT_GT(child.pid, 0);
    std::thread drain([fd = child.controller] {
      char bytes[4096];
      while (read(fd, bytes, sizeof bytes) > 0) {
      }
    });
    double ms = 0;
    int status = Reap(child, ms);
#if defined(__SANITIZE_ADDRESS__)
    bool sanitizerSaysSo = c.signal == SIGSEGV && WIFEXITED(status) && WEXITSTATUS(status) != 0;
#else
    bool sanitizerSaysSo = false;
#endif
    EXPECT_TRUE(sanitizerSaysSo || (WIFSIGNALED(status) && WTERMSIG(status) == c.signal))
        << "status " << status;
    ExpectModesAsAtStart(child);
    CloseTerminal(child);
    drain.join();
  }
}

// A suspended program would leave its terminal raw behind the shell: SIGTSTP is ignored
// while the program has the terminal, and has its usual effect again afterwards.
TEST_F(HostWaitTest, SuspendingIsSetAsideWhileTheTerminalIsOurs) {
  Child child = RunOnTerminal([] {
    // A group of its own, not orphaned (its parent is in another), so that the kernel does
    // not drop the stop; and SIGTSTP at its default, whatever the test run was started with.
    setpgid(0, 0);
    terminal::wait::Stop();
    std::signal(SIGTSTP, SIG_DFL);
    terminal::wait::Start();
    raise(SIGTSTP);
    terminal::wait::Stop();
    raise(SIGTSTP);
  });
  ASSERT_GT(child.pid, 0);
  int status = 0;
  waitpid(child.pid, &status, WUNTRACED);
  EXPECT_TRUE(WIFSTOPPED(status)) << "status " << status;
  kill(child.pid, SIGCONT);
  waitpid(child.pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  CloseTerminal(child);
}

// Under nohup only the terminal itself can say it is gone: during the scan's short pauses,
// which look at it only now and then, that is noticed within 100 ms.
TEST_F(HostWaitTest, ALostTerminalIsNoticedDuringShortPauses) {
  Child child = RunOnTerminal([] {
    terminal::wait::Stop();
    std::signal(SIGHUP, SIG_IGN);
    terminal::wait::Start();
    for (;;) timing::delay(1);
  });
  ASSERT_GT(child.pid, 0);
  usleep(100000);
  close(child.terminal);
  close(child.controller);
  double ms = 0;
  int status = Reap(child, ms);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "status " << status;
  EXPECT_LT(ms, 100.0);
}

// A watched channel whose other process goes away (here, a child that holds its end and
// exits after 50 ms) ends a key wait at once, and a long pause within a frame or so; a
// channel still open does not end either.
bool watchedGone = false;
void WatchedGone() {
  watchedGone = true;
  throw 1;
}

TEST_F(HostWaitTest, AWatchedChannelThatGoesEndsTheWaitAtOnce) {
  terminal::wait::Start();
  for (bool input : {true, false}) {
    SCOPED_TRACE(input ? "a key wait" : "a pause");
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
      close(ends[0]);
      usleep(50000);
      _exit(0);
    }
    close(ends[1]);
    watchedGone = false;
    terminal::wait::Watch(ends[0], WatchedGone);
    Clock::time_point start = Clock::now();
    bool ended = false;
    try {
      terminal::wait::Until(terminal::Held().looks,
                            terminal::wait::Now() + 5000 * terminal::wait::kNanosPerMilli, input);
    } catch (int) {
      ended = true;
    }
    EXPECT_TRUE(ended && watchedGone);
    EXPECT_LT(MillisSince(start), 1000.0);
    EXPECT_GE(MillisSince(start), 40.0) << "ended before the other end went";
    close(ends[0]);
    waitpid(other, nullptr, 0);
  }
  terminal::wait::Watch(-1, nullptr);
}

}  // namespace
