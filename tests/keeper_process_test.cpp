// The keeper and the program as real processes on this machine's kernel, no port ever
// taken: each seccomp filter kills the process at a call it does not allow, after the calls
// it does; the keeper dies with the program however the program ends; it answers no process
// but the program, even one the program started; and the program's wait for a stopped keeper
// ends, at its deadline or when a signal's pipe wakes it.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/linux/keeper.hpp"
#include "platform/linux/privilege.hpp"

namespace {

std::uint64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
}

void Sleep(long millis) {
  timespec pause{millis / 1000, millis % 1000 * 1000000L};
  nanosleep(&pause, nullptr);
}

// How `pid` ended, waited for up to `millis`: its wait status, or -1 when it has not ended.
int EndedWithin(pid_t pid, long millis) {
  for (long waited = 0; waited <= millis; waited += 10) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    Sleep(10);
  }
  return -1;
}

bool KilledBy(int status, int signal) {
  return status != -1 && WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

// The sanitizers' builds leave the program unfiltered (privilege.cpp says why): there the
// program's cases are not made at all, rather than skipped.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESTRAWL_PROGRAM_FILTERED 0
#else
#define KESTRAWL_PROGRAM_FILTERED 1
#endif

struct Forbidden {
  const char* name;
  privilege::Calls calls;
  long call;                   // made with this first argument, and no others that matter
  unsigned long argument = 0;  // as the register holds it
};

void PrintTo(const Forbidden& forbidden, std::ostream* out) {
  *out << forbidden.name;
}

class FilterTest : public ::testing::TestWithParam<Forbidden> {};

// Every case, less the program's where it runs unfiltered.
std::vector<Forbidden> Cases() {
  std::vector<Forbidden> cases{
      Forbidden{"KeeperGetpid", privilege::Calls::kKeeper, SYS_getpid},
      Forbidden{"KeeperIoperm", privilege::Calls::kKeeper, SYS_ioperm},
      Forbidden{"KeeperOpen", privilege::Calls::kKeeper, SYS_openat},
      Forbidden{"KeeperX32Call", privilege::Calls::kKeeper, __X32_SYSCALL_BIT + SYS_sendto},
      Forbidden{"KeeperBeforeTheTakeOpen", privilege::Calls::kKeeperBeforeTake, SYS_openat},
      Forbidden{"KeeperBeforeTheTakeFork", privilege::Calls::kKeeperBeforeTake, SYS_fork},
      Forbidden{"ProgramExec", privilege::Calls::kProgram, SYS_execve},
      Forbidden{"ProgramFork", privilege::Calls::kProgram, SYS_fork},
      Forbidden{"ProgramPtrace", privilege::Calls::kProgram, SYS_ptrace},
      Forbidden{"ProgramIoperm", privilege::Calls::kProgram, SYS_ioperm},
      Forbidden{"ProgramSetuid", privilege::Calls::kProgram, SYS_setuid},
      // kill(0): its process group, not itself or its keeper.
      Forbidden{"ProgramKillOfOthers", privilege::Calls::kProgram, SYS_kill},
      // kill(-1), every process the user may signal, with no keeper: the kernel takes the
      // low word of the register for the id, so a high word of 0 makes it -1 all the same.
      Forbidden{"ProgramKillOfEveryone", privilege::Calls::kProgram, SYS_kill, 0xffffffffUL},
      Forbidden{"ProgramKillOfEveryoneSignExtended", privilege::Calls::kProgram, SYS_kill, ~0UL},
      Forbidden{"ProgramKillOfAGroup", privilege::Calls::kProgram, SYS_kill, 0xfffffc18UL}};
  if (!KESTRAWL_PROGRAM_FILTERED)
    std::erase_if(cases, [](const Forbidden& f) { return f.calls == privilege::Calls::kProgram; });
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Process, FilterTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// In a child: the filter, then a call it allows (the byte sent), then the forbidden one. The
// byte arrives, and the child dies of SIGSYS without making the call.
TEST_P(FilterTest, AForbiddenCallKillsTheProcess) {
  const Forbidden& forbidden = GetParam();
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(ends[0]);
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    if (privilege::Confine(forbidden.calls) != 0) _exit(2);
    std::uint8_t byte = 1;
    if (send(ends[1], &byte, 1, MSG_NOSIGNAL) != 1) _exit(3);
    syscall(forbidden.call, forbidden.argument, 0, 0);
    _exit(4);
  }
  close(ends[1]);
  std::uint8_t byte = 0;
  EXPECT_EQ(recv(ends[0], &byte, 1, 0), 1) << "an allowed call did not go through";
  close(ends[0]);
  int status = EndedWithin(child, 5000);
  EXPECT_TRUE(KilledBy(status, SIGSYS))
      << "status " << status << (WIFEXITED(status) ? " (exited)" : "");
}

#if KESTRAWL_PROGRAM_FILTERED
// The program may signal itself and its keeper, and no other process, not even init.
TEST(ProgramFilterTest, SignalsGoToItselfAndItsKeeperOnly) {
  pid_t keeper = fork();
  ASSERT_GE(keeper, 0);
  if (keeper == 0) {
    Sleep(5000);
    _exit(0);
  }
  int signalled[2];
  ASSERT_EQ(pipe(signalled), 0);
  pid_t program = fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    close(signalled[0]);
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    if (privilege::Confine(privilege::Calls::kProgram, keeper) != 0) _exit(2);
    if (kill(getpid(), 0) != 0) _exit(3);
    if (kill(keeper, 0) != 0) _exit(4);
    if (syscall(SYS_tgkill, getpid(), getpid(), 0) != 0) _exit(5);
    if (write(signalled[1], "s", 1) != 1) _exit(6);
    kill(1, 0);
    _exit(7);
  }
  close(signalled[1]);
  char byte = 0;
  EXPECT_EQ(read(signalled[0], &byte, 1), 1) << "a signal to itself or its keeper was refused";
  close(signalled[0]);
  int status = EndedWithin(program, 5000);
  EXPECT_TRUE(KilledBy(status, SIGSYS))
      << "status " << status << (WIFEXITED(status) ? " (exited)" : "");
  kill(keeper, SIGKILL);
  waitpid(keeper, nullptr, 0);
}
#endif

// The channel is looked at before the deadline: a program stopped past its deadline (SIGSTOP,
// then SIGCONT, whose handler wakes the wait to redraw) takes the reply that came meanwhile.
// Only an empty channel at the deadline is a keeper that did not answer, and that at once.
TEST(AwaitReplyTest, AReplyThereAtTheDeadlineIsTaken) {
  struct {
    bool queued;
    long long deadline;  // nanoseconds from now
    int error;
  } const cases[] = {{true, -1500000000LL, 0},
                     {true, 0, 0},
                     {true, 1000000000LL, 0},
                     {false, -1500000000LL, ETIMEDOUT},
                     {false, 0, ETIMEDOUT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "queued " << c.queued << ", deadline " << c.deadline);
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    std::uint8_t sent[keeper::kMessageSize] = {1, 2, 3, 4};
    if (c.queued) {
      ASSERT_EQ(send(ends[1], sent, sizeof sent, 0), static_cast<ssize_t>(sizeof sent));
    }
    std::uint8_t reply[keeper::kMessageSize] = {};
    std::uint64_t start = Now();
    EXPECT_EQ(privilege::AwaitReply(
                  ends[0], reply, keeper::kMessageSize, -1,
                  static_cast<std::uint64_t>(static_cast<long long>(start) + c.deadline)),
              c.error);
    EXPECT_LT(Now() - start, 100000000u) << "the wait did not end at once";
    if (c.error == 0) {
      EXPECT_EQ(std::memcmp(reply, sent, sizeof sent), 0);
    }
    close(ends[0]);
    close(ends[1]);
  }
}

// A program of the test's: splits off the real keeper and reports its id on `report`, then
// does what `then` says.
template <typename Then>
pid_t StartProgram(int report, Then then) {
  pid_t program = fork();
  if (program != 0) return program;
  keeper::Begin({65534, 65534});
  privilege::Split split = privilege::SplitOff();
  if (split.error != 0) _exit(2);
  if (split.keeper) keeper::Keep(split.channel);
  if (write(report, &split.other, sizeof split.other) != sizeof split.other) _exit(3);
  _exit(then(split));
}

class KeeperLifeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The keeper, orphaned, comes to the test, which can then see how it ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
    ASSERT_EQ(pipe(report_), 0);
  }
  void TearDown() override {
    close(report_[0]);
    close(report_[1]);
    prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0);
  }
  pid_t Keeper() {
    pid_t keeper = -1;
    EXPECT_EQ(read(report_[0], &keeper, sizeof keeper), static_cast<ssize_t>(sizeof keeper));
    return keeper;
  }
  int report_[2];
};

// The program ends with the channel still open in a process it started: the keeper is
// killed by its parent-death signal all the same, at once.
TEST_F(KeeperLifeTest, TheKeeperDiesWithTheProgram) {
  pid_t program = StartProgram(report_[1], [](const privilege::Split&) {
    if (fork() == 0) {  // holds the channel on, as a passed or inherited one would be
      Sleep(3000);
      _exit(0);
    }
    Sleep(300);  // the keeper settled, waiting for its first message
    return 0;
  });
  pid_t keeper = Keeper();
  ASSERT_GT(keeper, 0);
  EXPECT_EQ(EndedWithin(program, 2000), 0);
  std::uint64_t ended = Now();
  int status = EndedWithin(keeper, 2000);
  EXPECT_TRUE(KilledBy(status, SIGKILL)) << "status " << status;
  EXPECT_LT(Now() - ended, 500000000u) << "the keeper outlived the program by half a second";
  while (waitpid(-1, nullptr, 0) > 0) {
  }
}

// A process the program started, which has the channel: its message goes unanswered and the
// keeper ends; the program's own message is answered (here refused, as a read before the
// take is).
TEST_F(KeeperLifeTest, TheKeeperAnswersNoOtherProcess) {
  pid_t program = StartProgram(report_[1], [](const privilege::Split& split) {
    pid_t other = fork();
    if (other == 0) {
      keeper::Message read = keeper::Read(0);
      if (privilege::Send(split.channel, read.bytes, keeper::kMessageSize) != 0) _exit(10);
      std::uint8_t reply[keeper::kMessageSize];
      _exit(recv(split.channel, reply, sizeof reply, 0) == 0 ? 0 : 11);
    }
    int status = 0;
    waitpid(other, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 12;
  });
  pid_t keeper = Keeper();
  EXPECT_EQ(EndedWithin(program, 3000), 0) << "the other process's message was answered";
  EXPECT_EQ(EndedWithin(keeper, 2000), 0) << "the keeper did not end on it";

  pid_t answered = StartProgram(report_[1], [](const privilege::Split& split) {
    keeper::Message read = keeper::Read(0);
    if (privilege::Send(split.channel, read.bytes, keeper::kMessageSize) != 0) return 10;
    std::uint8_t reply[keeper::kMessageSize];
    int error =
        privilege::AwaitReply(split.channel, reply, keeper::kMessageSize, -1, Now() + 2000000000u);
    if (error != 0) return 11;
    return keeper::Decode(keeper::Message{{reply[0], reply[1], reply[2], reply[3]}}).error == EINVAL
               ? 0
               : 12;
  });
  Keeper();
  EXPECT_EQ(EndedWithin(answered, 3000), 0) << "the program's own message went unanswered";
  while (waitpid(-1, nullptr, 0) > 0) {
  }
}

// A stopped keeper: the wait ends at its deadline, or at once when the signals' pipe has a
// byte; and the program's end kills and reaps it.
TEST_F(KeeperLifeTest, TheWaitForAStoppedKeeperEnds) {
  pid_t program = StartProgram(report_[1], [](const privilege::Split& split) {
    kill(split.other, SIGSTOP);
    keeper::Message read = keeper::Read(0);
    if (privilege::Send(split.channel, read.bytes, keeper::kMessageSize) != 0) return 10;
    std::uint8_t reply[keeper::kMessageSize];
    std::uint64_t start = Now();
    if (privilege::AwaitReply(split.channel, reply, keeper::kMessageSize, -1, start + 200000000u) !=
        ETIMEDOUT)
      return 11;
    if (Now() - start < 200000000u || Now() - start > 1000000000u) return 12;
    int wake[2];
    if (pipe(wake) != 0 || write(wake[1], "x", 1) != 1) return 13;
    if (privilege::AwaitReply(split.channel, reply, keeper::kMessageSize, wake[0],
                              Now() + 5000000000u) != EINTR)
      return 14;
    privilege::EndAndReap(split.other);
    return waitpid(split.other, nullptr, WNOHANG) < 0 && errno == ECHILD ? 0 : 15;
  });
  Keeper();
  EXPECT_EQ(EndedWithin(program, 5000), 0);
  while (waitpid(-1, nullptr, 0) > 0) {
  }
}

}  // namespace
