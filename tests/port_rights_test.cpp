// The right to the card's ports on Linux, against a host that keeps the kernel's rules:
// every port a base may reach asked for first and given back at once, the keeper split off
// holding none, every privilege of the program given up right after, what each refusal
// tells the user; then the keeper taking exactly the card's four ports and giving up its
// own privileges before the first register access, which it makes; and the keeper's
// refusal of every message but those.
#include <gtest/gtest.h>
#include <linux/capability.h>

#include <cerrno>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "card/card.hpp"
#include "card/limits.hpp"
#include "console/console.hpp"
#include "diag/diag.hpp"
#include "platform/ending.hpp"
#include "platform/linux/keeper.hpp"
#include "platform/linux/rights.hpp"
#include "tests/fakes.hpp"
#include "tests/privilege_fake.hpp"

// Inside the namespace, uint is the card's 16-bit type rather than the C library's.
namespace kestrawl {
using Transcript = std::vector<std::string>;

namespace {

// The scan's run, its verdict's tally and recording, as the program's main owns one.
Scan scan;

// A register access, the program's own or the keeper's, and one that faulted.
bool IsAccess(const std::string& line) {
  std::string access = line.rfind("keeper ", 0) == 0 ? line.substr(7) : line;
  return access.rfind("in ", 0) == 0 || access.rfind("out ", 0) == 0 ||
         access.rfind("fault ", 0) == 0;
}

// The transcript without the key reads and pauses, up to and with the first register
// access: the grant, the privileges given up, the narrowing.
Transcript UpToFirstAccess() {
  Transcript part;
  for (const std::string& line : fake::transcript) {
    if (line.rfind("key ", 0) == 0 || line.rfind("delay ", 0) == 0) continue;
    part.push_back(line);
    if (IsAccess(line)) break;
  }
  return part;
}

// The part of that from the narrowing on.
Transcript FromNarrowing() {
  Transcript part = UpToFirstAccess();
  auto narrow = part.begin();
  while (narrow != part.end() && narrow->rfind("narrow", 0) != 0) ++narrow;
  return Transcript(narrow, part.end());
}

bool TouchedAPort() {
  for (const std::string& line : fake::transcript)
    if (IsAccess(line)) return true;
  return false;
}

// One register access through the keeper's channel: whether it ended the run as a lost
// keeper does (no signal).
bool AccessEndsTheRun(bool write, unsigned port, std::uint8_t value = 0) {
  try {
    if (write)
      rights::Write(static_cast<std::uint16_t>(port), value);
    else
      rights::Read(static_cast<std::uint16_t>(port));
  } catch (const ending::Ended& end) {
    return end.signal == 0;
  }
  return false;
}

// What the program does before it reads its first key.
Transcript BeforeTheFirstKey() {
  Transcript part;
  for (const std::string& line : fake::transcript) {
    if (line.rfind("key ", 0) == 0) break;
    part.push_back(line);
  }
  return part;
}

bool ReadAKey() {
  for (const std::string& line : fake::transcript)
    if (line.rfind("key ", 0) == 0) return true;
  return false;
}

constexpr int kReachable = kHighestPort - kLowestBase + 1;

// Runs the program the way main does, without the command line and the terminal, with
// `address` and Enter at the dialogue, a key at the introduction and ESC in the first
// cycle; returns its exit status and leaves what it wrote on stderr.
int RunProgram(std::string* errors, const char* address = "") {
  fake::Type(std::string(address) + "\r \x1b");
  testing::internal::CaptureStderr();
  int status = 1;
  if (rights::Grant(kLowestBase, kReachable) && rights::Granted())
    status = Main(options::Run{}, scan);
  *errors = testing::internal::GetCapturedStderr();
  return status;
}

// What a start as root without sudo gives up, in order, right after the grant, and last the
// program's filter of its system calls.
const Transcript kDropAsRoot = {"clear bounding set",   "clear ambient set",  "clear groups",
                                "identity 65534 65534", "clear capabilities", "no new privileges",
                                "not dumpable",         "filter program"};

// The start before anything is given up: no dumps, the ports asked for and given back, and
// the keeper split off with none.
const Transcript kGrantedStart = {"not dumpable", "ioperm 100 756 on", "ioperm 100 756 off",
                                  "split"};

Transcript Joined(Transcript first, const Transcript& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

// The same steps as the keeper takes them.
Transcript ByTheKeeper(const Transcript& steps) {
  Transcript marked;
  for (const std::string& step : steps) marked.push_back("keeper " + step);
  return marked;
}

}  // namespace

class PortRightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    fake::ResetHost();
    fake::SetNarrow(rights::Narrow);
    fake::SetAccess(rights::Read, rights::Write);
  }
};

struct Refusal {
  const char* name;
  int answer;  // the kernel's answer to a holder of CAP_SYS_RAWIO
  bool rawio;  // whether the program holds it
  const char* lockdown;
  const char* uidMap;
  const char* message;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
  *out << refusal.name;
}

class RefusalTest : public PortRightsTest, public ::testing::WithParamInterface<Refusal> {};

const Refusal kRefusals[] = {
    {"NoRight", 0, false, nullptr, "0 0 4294967295",
     "no access to I/O ports 0x100-0x3F3: permission denied; run it as root or give it the "
     "capability: sudo setcap cap_sys_rawio+ep /usr/bin/kestrawl-diag"},
    {"LockedDown", EPERM, true, "none [integrity] confidentiality", "0 0 4294967295",
     "no access to I/O ports 0x100-0x3F3: the kernel is locked down (integrity), which forbids "
     "raw port access even with CAP_SYS_RAWIO, as under Secure Boot; boot with lockdown off to "
     "use the card"},
    {"InAContainer", EPERM, true, "[none] integrity confidentiality", "0 100000 65536",
     "no access to I/O ports 0x100-0x3F3: the kernel refuses raw port access in a container (a "
     "user namespace), even with CAP_SYS_RAWIO; run it on the host"},
    {"RefusedForNoReasonGiven", EPERM, true, nullptr, "0 0 4294967295",
     "no access to I/O ports 0x100-0x3F3: the kernel refuses raw port access although the "
     "program has CAP_SYS_RAWIO, as under lockdown or Secure Boot, or in a container; run it "
     "on the host with lockdown off"},
    {"NoPortIo", ENOSYS, true, nullptr, "0 0 4294967295",
     "no access to I/O ports 0x100-0x3F3: this kernel has no port I/O (built without x86 "
     "CONFIG_X86_IOPL_IOPERM); boot a kernel with it, or run kestrawl-diag-sim, the same "
     "program on a simulated card"},
    {"NoSuchRange", EINVAL, true, nullptr, "0 0 4294967295",
     "no access to I/O ports 0x100-0x3F3: the kernel grants no such port range; choose a base "
     "address from 100 to 3F0"},
};

INSTANTIATE_TEST_SUITE_P(Kernel, RefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

void Refuse(const Refusal& refusal) {
  fake::host.portAnswer = refusal.answer;
  if (!refusal.rawio) fake::host.capabilities &= ~fake::Capability(CAP_SYS_RAWIO);
  fake::host.lockdown = refusal.lockdown;
  fake::host.uidMap = refusal.uidMap;
}

// A refused grant: every privilege is given up all the same, then one line naming the ports
// and the cause, and the program ends (status 1) before it reads a key or touches a port.
TEST_P(RefusalTest, TheProgramSaysWhyWithoutPrivilegeAndTouchesNothing) {
  Refuse(GetParam());
  std::string errors;
  EXPECT_EQ(RunProgram(&errors), 1);
  EXPECT_EQ(errors, std::string("kestrawl-diag: ") + GetParam().message + "\n");
  EXPECT_EQ(fake::transcript, Joined({"not dumpable", "ioperm 100 756 on"}, kDropAsRoot));
  EXPECT_EQ(fake::host.capabilities, 0u);
  EXPECT_FALSE(fake::host.rootId);
  EXPECT_FALSE(fake::host.dumpable);
  EXPECT_EQ(fake::HeldPorts(), "");
  EXPECT_FALSE(fake::split) << "a keeper for ports the kernel refused";
}

struct Start {
  const char* name;
  privilege::Identity real;
  bool rootId;
  std::uint64_t capabilities;
  const char* sudoUid;
  const char* sudoGid;
  const char* address;  // typed at the dialogue
  Transcript settled;   // what the keeper gives up at once, all but CAP_SYS_RAWIO
  Transcript dropped;   // what the program gives up before the first key is read
  privilege::Identity after;
  const char* held;  // the ports the keeper holds at the end
};

constexpr std::uint64_t kAll = ~std::uint64_t{0};

const Start kStarts[] = {
    {"WithSudo",
     {0, 0},
     true,
     kAll,
     "1000",
     "1001",
     "",
     {"keeper clear bounding set but 17", "keeper clear ambient set", "keeper clear groups",
      "keeper identity 1000 1001 keeping capabilities", "keeper keep only capability 17",
      "keeper no new privileges", "keeper not dumpable", "keeper parent-death signal",
      "keeper filter keeper before the take"},
     {"clear bounding set", "clear ambient set", "clear groups", "identity 1000 1001",
      "clear capabilities", "no new privileges", "not dumpable", "filter program"},
     {1000, 1001},
     "200-203"},
    {"AsRootWithoutSudo",
     {0, 0},
     true,
     kAll,
     nullptr,
     nullptr,
     "",
     {"keeper clear bounding set but 17", "keeper clear ambient set", "keeper clear groups",
      "keeper identity 65534 65534 keeping capabilities", "keeper keep only capability 17",
      "keeper no new privileges", "keeper not dumpable", "keeper parent-death signal",
      "keeper filter keeper before the take"},
     {"clear bounding set", "clear ambient set", "clear groups", "identity 65534 65534",
      "clear capabilities", "no new privileges", "not dumpable", "filter program"},
     {65534, 65534},
     "200-203"},
    {"SudoNamingRoot",
     {0, 0},
     true,
     kAll,
     "0",
     "0",
     "",
     {"keeper clear bounding set but 17", "keeper clear ambient set", "keeper clear groups",
      "keeper identity 65534 65534 keeping capabilities", "keeper keep only capability 17",
      "keeper no new privileges", "keeper not dumpable", "keeper parent-death signal",
      "keeper filter keeper before the take"},
     {"clear bounding set", "clear ambient set", "clear groups", "identity 65534 65534",
      "clear capabilities", "no new privileges", "not dumpable", "filter program"},
     {65534, 65534},
     "200-203"},
    {"SudoIdsThatAreNoNumbers",
     {0, 0},
     true,
     kAll,
     "1000x",
     "",
     "",
     {"keeper clear bounding set but 17", "keeper clear ambient set", "keeper clear groups",
      "keeper identity 65534 65534 keeping capabilities", "keeper keep only capability 17",
      "keeper no new privileges", "keeper not dumpable", "keeper parent-death signal",
      "keeper filter keeper before the take"},
     {"clear bounding set", "clear ambient set", "clear groups", "identity 65534 65534",
      "clear capabilities", "no new privileges", "not dumpable", "filter program"},
     {65534, 65534},
     "200-203"},
    // Set-user-id root: back to the user who started it, whatever that user's environment
    // claims.
    {"SetUserIdRoot",
     {1000, 100},
     true,
     kAll,
     "0",
     "0",
     "",
     {"keeper clear bounding set but 17", "keeper clear ambient set", "keeper clear groups",
      "keeper identity 1000 100 keeping capabilities", "keeper keep only capability 17",
      "keeper no new privileges", "keeper not dumpable", "keeper parent-death signal",
      "keeper filter keeper before the take"},
     {"clear bounding set", "clear ambient set", "clear groups", "identity 1000 100",
      "clear capabilities", "no new privileges", "not dumpable", "filter program"},
     {1000, 100},
     "200-203"},
    // A file capability: the user stays, the capability goes.
    {"WithTheFileCapability",
     {1000, 1000},
     false,
     fake::Capability(CAP_SYS_RAWIO),
     nullptr,
     nullptr,
     "",
     {"keeper clear ambient set", "keeper keep only capability 17", "keeper no new privileges",
      "keeper not dumpable", "keeper parent-death signal", "keeper filter keeper before the take"},
     {"clear ambient set", "clear capabilities", "no new privileges", "not dumpable",
      "filter program"},
     {1000, 1000},
     "200-203"},
    {"AtAnotherAddress",
     {0, 0},
     true,
     kAll,
     "1000",
     "1000",
     "3F0",
     {"keeper clear bounding set but 17", "keeper clear ambient set", "keeper clear groups",
      "keeper identity 1000 1000 keeping capabilities", "keeper keep only capability 17",
      "keeper no new privileges", "keeper not dumpable", "keeper parent-death signal",
      "keeper filter keeper before the take"},
     {"clear bounding set", "clear ambient set", "clear groups", "identity 1000 1000",
      "clear capabilities", "no new privileges", "not dumpable", "filter program"},
     {1000, 1000},
     "3F0-3F3"},
};

void PrintTo(const Start& start, std::ostream* out) {
  *out << start.name;
}

class StartTest : public PortRightsTest, public ::testing::WithParamInterface<Start> {
 protected:
  // The program started as `start` has it: its identity, capabilities and sudo's ids.
  static void StartAs(const Start& start) {
    fake::host.real = start.real;
    fake::host.rootId = start.rootId;
    fake::host.capabilities = start.capabilities;
    fake::host.sudoUid = start.sudoUid;
    fake::host.sudoGid = start.sudoGid;
  }
};

INSTANTIATE_TEST_SUITE_P(Host, StartTest, ::testing::ValuesIn(kStarts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(StartTest, EveryPrivilegeIsGoneBeforeTheFirstRegisterAccess) {
  const Start& start = GetParam();
  StartAs(start);
  std::string errors;
  EXPECT_EQ(RunProgram(&errors, start.address), 0);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(BeforeTheFirstKey(), Joined(Joined(kGrantedStart, start.settled), start.dropped));
  for (const fake::Host* process : {&fake::host, &fake::keeper}) {
    SCOPED_TRACE(process == &fake::host ? "the program" : "the keeper");
    EXPECT_EQ(process->capabilities, 0u);
    EXPECT_FALSE(process->rootId);
    EXPECT_TRUE(process->noNewPrivileges);
    EXPECT_FALSE(process->dumpable);
    EXPECT_EQ(process->real.uid, start.after.uid);
    EXPECT_EQ(process->real.gid, start.after.gid);
  }
  EXPECT_EQ(fake::HeldPorts(), "");
  EXPECT_EQ(fake::HeldPorts(fake::keeper), start.held);
}

// Under sudo as with the file capability, the keeper that waits through the dialogue is the
// user already, with CAP_SYS_RAWIO alone, no way to more, its calls filtered.
TEST_P(StartTest, TheKeeperAtTheDialogueHoldsOnlyTheRightToTakePorts) {
  const Start& start = GetParam();
  StartAs(start);
  ASSERT_TRUE(rights::Grant(kLowestBase, kReachable) && rights::Granted());
  EXPECT_EQ(fake::keeper.capabilities, fake::Capability(CAP_SYS_RAWIO));
  EXPECT_FALSE(fake::keeper.rootId);
  EXPECT_EQ(fake::keeper.real.uid, start.after.uid);
  EXPECT_EQ(fake::keeper.real.gid, start.after.gid);
  EXPECT_TRUE(fake::keeper.noNewPrivileges);
  EXPECT_FALSE(fake::keeper.dumpable);
  EXPECT_EQ(fake::HeldPorts(fake::keeper), "");
}

struct Narrowing {
  const char* address;  // typed at the dialogue
  const char* held;     // by the keeper, from the narrowing on
};

void PrintTo(const Narrowing& narrowing, std::ostream* out) {
  *out << narrowing.held;
}

class NarrowingTest : public PortRightsTest, public ::testing::WithParamInterface<Narrowing> {};

INSTANTIATE_TEST_SUITE_P(Base, NarrowingTest,
                         ::testing::Values(Narrowing{"100", "100-103"}, Narrowing{"", "200-203"},
                                           Narrowing{"2F0", "2F0-2F3"},
                                           Narrowing{"3F0", "3F0-3F3"}),
                         [](const auto& info) { return "At" + std::string(info.param.held, 3); });

// Between the narrowing and the first register access: the keeper takes the four ports and
// then gives up its last privilege, in that order, as ioperm needs CAP_SYS_RAWIO, ties its
// end to the program's again and leaves itself only receiving, sending and ending; the first
// access is the keeper's. The program holds no port at any time.
TEST_P(NarrowingTest, OnlyTheCardsFourPortsAreTakenBeforeTheFirstRegisterAccess) {
  fake::host.sudoUid = "1000";
  fake::host.sudoGid = "1000";
  std::string errors;
  EXPECT_EQ(RunProgram(&errors, GetParam().address), 0);
  EXPECT_EQ(errors, "");
  std::string base(GetParam().held, 3);
  Transcript expected = {"narrow " + base + " 4", "keeper ioperm " + base + " 4 on"};
  expected = Joined(expected, ByTheKeeper({"clear ambient set", "clear capabilities",
                                           "no new privileges", "not dumpable",
                                           "parent-death signal", "filter keeper after the take"}));
  char first[32];
  std::snprintf(first, sizeof first, "keeper out %03X 00", std::stoi(base, nullptr, 16) + 3);
  expected.push_back(first);
  EXPECT_EQ(FromNarrowing(), expected);
  EXPECT_EQ(fake::HeldPorts(fake::keeper), GetParam().held);
  EXPECT_EQ(fake::HeldPorts(), "");
  for (const std::string& line : fake::transcript)
    EXPECT_EQ(line.rfind("in ", 0) + line.rfind("out ", 0) + line.rfind("fault", 0) +
                  line.rfind("keeper fault", 0),
              4 * std::string::npos)
        << "an access not made by the keeper, or a fault: " << line;
}

// A privilege that cannot be given up (setresuid can fail for the target user's process
// limit) ends the program at once, before it reads anything, the ports untouched.
TEST_F(PortRightsTest, APrivilegeThatStaysEndsTheProgramBeforeItReadsAnything) {
  fake::host.sudoUid = "1000";
  fake::host.sudoGid = "1000";
  fake::host.failing = "identity";
  std::string errors;
  EXPECT_EQ(RunProgram(&errors), 1);
  EXPECT_EQ(errors,
            "kestrawl-diag: cannot give up privileges (identity: Resource temporarily "
            "unavailable); the card was not touched\n");
  EXPECT_FALSE(ReadAKey());
  EXPECT_FALSE(TouchedAPort());
}

// The keeper cannot be started (fork, socketpair or fcntl fails for a limit): one line of its
// own, not a refusal of the ports, and the program ends untouched, its privileges given up.
TEST_F(PortRightsTest, AKeeperThatCannotStartIsNoRefusalOfThePorts) {
  fake::host.failing = "split";
  std::string errors;
  EXPECT_EQ(RunProgram(&errors), 1);
  EXPECT_EQ(errors,
            "kestrawl-diag: cannot start the process that keeps the card's ports: Resource "
            "temporarily unavailable; the card was not touched; end other programs, or raise the "
            "limits on processes and open files (ulimit -u, ulimit -n), and start it again\n");
  EXPECT_EQ(fake::transcript, Joined(kGrantedStart, kDropAsRoot));
  EXPECT_FALSE(fake::split);
  EXPECT_FALSE(ReadAKey());
  EXPECT_FALSE(TouchedAPort());
}

struct KeeperFailure {
  const char* name;
  const char* failing;  // the keeper's call that fails
  const char* message;
};

void PrintTo(const KeeperFailure& failure, std::ostream* out) {
  *out << failure.name;
}

class KeeperFailureTest : public PortRightsTest,
                          public ::testing::WithParamInterface<KeeperFailure> {};

INSTANTIATE_TEST_SUITE_P(
    Keeper, KeeperFailureTest,
    ::testing::Values(
        KeeperFailure{"PortsRefused", "keeper ioperm 200",
                      "cannot have I/O ports 0x200-0x203 (Resource temporarily unavailable); "
                      "the card was not touched"},
        KeeperFailure{"PrivilegeKept", "keeper identity",
                      "the process that keeps the card's ports cannot give up privileges "
                      "(identity: Resource temporarily unavailable); the card was not touched"},
        KeeperFailure{"StillDumpable", "keeper not dumpable",
                      "the process that keeps the card's ports cannot give up privileges (not "
                      "dumpable: Resource temporarily unavailable); the card was not touched"},
        KeeperFailure{"NoParentDeathSignal", "keeper parent-death signal",
                      "the process that keeps the card's ports cannot give up privileges "
                      "(parent-death signal: Resource temporarily unavailable); the card was "
                      "not touched"},
        KeeperFailure{"NoFilterBeforeTheTake", "keeper filter keeper before",
                      "the process that keeps the card's ports cannot give up privileges "
                      "(system call filter: Resource temporarily unavailable); the card was not "
                      "touched"},
        KeeperFailure{"NoFilterAfterIt", "keeper filter keeper after",
                      "the process that keeps the card's ports cannot give up privileges "
                      "(system call filter: Resource temporarily unavailable); the card was not "
                      "touched"}),
    [](const auto& info) { return std::string(info.param.name); });

// The keeper cannot take the ports or give up a privilege after it: the program ends before
// anything touches the card, and the keeper with it.
TEST_P(KeeperFailureTest, EndsTheProgramUntouched) {
  fake::host.sudoUid = "1000";
  fake::host.sudoGid = "1000";
  fake::host.failing = GetParam().failing;
  std::string errors;
  EXPECT_EQ(RunProgram(&errors), 1);
  EXPECT_EQ(errors, std::string("kestrawl-diag: ") + GetParam().message + "\n");
  EXPECT_FALSE(TouchedAPort());
  EXPECT_TRUE(fake::KeeperEnded());
}

// A keeper killed at the dialogue: the program says so once the base is settled and ends
// before anything touches the card.
TEST_F(PortRightsTest, AKeeperLostAtTheDialogueEndsTheProgramUntouched) {
  fake::Type("\r \x1b");
  testing::internal::CaptureStderr();
  int status = 0;
  if (rights::Grant(kLowestBase, kReachable) && rights::Granted()) {
    fake::KillKeeper();
    status = Main(options::Run{}, scan);
  }
  EXPECT_EQ(status, 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kestrawl-diag: lost the process that keeps the card's ports (Broken pipe); the card "
            "was not touched\n");
  EXPECT_FALSE(TouchedAPort());
}

// A keeper that dies in the scan (a fault, or killed) ends the run, said once, as a lost
// terminal does.
TEST_F(PortRightsTest, AKeeperLostInTheScanEndsTheRun) {
  fake::host.failing = "keeper in 201";
  fake::Type("\r ");
  fake::TypeAt(5'000'000, 0x1b);
  testing::internal::CaptureStderr();
  bool ended = false;
  if (rights::Grant(kLowestBase, kReachable) && rights::Granted()) {
    try {
      Main(options::Run{}, scan);
    } catch (const ending::Ended& end) {
      ended = end.signal == 0;
    }
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kestrawl-diag: lost the process that keeps the card's ports (Connection reset by "
            "peer); the scan ends\n");
  EXPECT_EQ(fake::transcript.back(), "keeper fault in 201 FF");
}

struct Stray {
  const char* name;
  unsigned port;  // the card at 200
  bool write;
};

void PrintTo(const Stray& stray, std::ostream* out) {
  *out << stray.name;
}

class StrayPortTest : public PortRightsTest, public ::testing::WithParamInterface<Stray> {};

INSTANTIATE_TEST_SUITE_P(
    Program, StrayPortTest,
    ::testing::Values(Stray{"PastTheLastRegister", 0x204, false},
                      Stray{"BelowTheBase", 0x1FF, true},
                      // A whole byte past the base, which a register's byte would wrap to +0.
                      Stray{"ReadByteAbove", 0x300, false}, Stray{"WrittenByteAbove", 0x300, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A port outside the card's four, as only a fault of the program's would ask for: the keeper
// is not asked to reach it, it is said, and the run ends as for a keeper that is gone.
TEST_P(StrayPortTest, IsNeverReachedAndEndsTheRun) {
  const Stray& stray = GetParam();
  ASSERT_TRUE(rights::Grant(kLowestBase, kReachable) && rights::Granted());
  ASSERT_TRUE(rights::Narrow(kDefaultBase, kRegisterCount));
  testing::internal::CaptureStderr();
  bool ended = AccessEndsTheRun(stray.write, stray.port, 0x5A);
  char message[96];
  std::snprintf(message, sizeof message,
                "kestrawl-diag: port 0x%X is not among the card's I/O ports 0x200-0x203; the "
                "scan ends\n",
                stray.port);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), message);
  EXPECT_TRUE(ended);
  EXPECT_FALSE(TouchedAPort());
  EXPECT_FALSE(fake::KeeperEnded()) << "the keeper was sent the stray port";
}

struct Message {
  const char* name;
  bool taken;               // the ports at 200 taken before the message
  keeper::Message message;  // as the program would send it
  int length;
  bool goesOn;
  const char* held;  // by the keeper after the message
};

void PrintTo(const Message& message, std::ostream* out) {
  *out << message.name;
}

class KeeperMessageTest : public PortRightsTest, public ::testing::WithParamInterface<Message> {};

constexpr keeper::Message Bytes(char kind, int a, int b, int c) {
  return {{static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(a),
           static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c)}};
}

// The keeper reads nothing but these four bytes: the ports of a base the card may have, once,
// then accesses to one of the four. Anything else ends it, its ports as they were.
INSTANTIATE_TEST_SUITE_P(
    Keeper, KeeperMessageTest,
    ::testing::Values(
        Message{"LowestBase", false, keeper::TakePorts(0x100, 4), 4, true, "100-103"},
        Message{"HighestBase", false, keeper::TakePorts(0x3F0, 4), 4, true, "3F0-3F3"},
        Message{"BelowTheLowestBase", false, keeper::TakePorts(0xFF, 4), 4, false, ""},
        Message{"AboveTheHighestBase", false, keeper::TakePorts(0x3F1, 4), 4, false, ""},
        Message{"MorePorts", false, keeper::TakePorts(0x200, 5), 4, false, ""},
        Message{"FewerPorts", false, keeper::TakePorts(0x200, 3), 4, false, ""},
        Message{"AShortMessage", false, keeper::TakePorts(0x200, 4), 3, false, ""},
        Message{"ALongMessage", false, keeper::TakePorts(0x200, 4), 5, false, ""},
        Message{"AReadBeforeThePorts", false, keeper::Read(0), 4, false, ""},
        Message{"AWriteBeforeThePorts", false, keeper::Write(3, 0), 4, false, ""},
        Message{"PortsAgain", true, keeper::TakePorts(0x1F0, 4), 4, false, "200-203"},
        // What a card takes: reads of +0 and +1, writes of +1, +2 and +3.
        Message{"TheFirstDataByte", true, keeper::Read(0), 4, true, "200-203"},
        Message{"TheSecondDataByte", true, keeper::Read(1), 4, true, "200-203"},
        Message{"AStart", true, keeper::Write(1, 0), 4, true, "200-203"},
        Message{"AChannel", true, keeper::Write(2, 47), 4, true, "200-203"},
        Message{"ARange", true, keeper::Write(3, 8), 4, true, "200-203"},
        Message{"AReadOfTheChannel", true, keeper::Read(2), 4, false, "200-203"},
        Message{"AReadOfTheRange", true, keeper::Read(3), 4, false, "200-203"},
        Message{"AWriteOfTheFirstByte", true, keeper::Write(0, 0), 4, false, "200-203"},
        Message{"PastTheLastRegister", true, keeper::Read(4), 4, false, "200-203"},
        Message{"AWritePastIt", true, keeper::Write(0xFF, 0), 4, false, "200-203"},
        Message{"AnUnknownKind", true, Bytes('X', 0, 0, 0), 4, false, "200-203"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(KeeperMessageTest, OnlyTheCardsFourPortsAtABaseItMayHave) {
  const Message& message = GetParam();
  fake::split = true;
  keeper::Begin({1000, 1000});
  std::uint8_t reply[8] = {};
  if (message.taken) {
    keeper::Message take = keeper::TakePorts(0x200, 4);
    ASSERT_TRUE(fake::SendToKeeper(take.bytes, keeper::kMessageSize, reply));
    ASSERT_EQ(reply[0], 0);
  }
  std::uint8_t bytes[8] = {};
  std::copy(message.message.bytes, message.message.bytes + keeper::kMessageSize, bytes);
  fake::transcript.clear();
  ASSERT_TRUE(fake::SendToKeeper(bytes, message.length, reply));
  EXPECT_EQ(reply[0] == 0, message.goesOn);
  EXPECT_EQ(fake::KeeperEnded(), !message.goesOn);
  EXPECT_EQ(fake::HeldPorts(fake::keeper), message.held);
  for (const std::string& line : fake::transcript)
    EXPECT_EQ(line.find("fault"), std::string::npos) << line;
}

// An access the card does not take, as only a fault of the program's would ask for: said,
// and the run ends; the keeper, which would refuse it and end, is not asked.
TEST_F(PortRightsTest, AnAccessTheCardDoesNotTakeIsNeverAsked) {
  ASSERT_TRUE(rights::Grant(kLowestBase, kReachable) && rights::Granted());
  ASSERT_TRUE(rights::Narrow(kDefaultBase, kRegisterCount));
  const struct {
    unsigned port;
    bool write;
    const char* message;
  } cases[] = {
      {0x202, false, "kestrawl-diag: the card takes no read of port 0x202 (+2); the scan ends\n"},
      {0x203, false, "kestrawl-diag: the card takes no read of port 0x203 (+3); the scan ends\n"},
      {0x200, true, "kestrawl-diag: the card takes no write of port 0x200 (+0); the scan ends\n"},
  };
  for (const auto& access : cases) {
    SCOPED_TRACE(access.message);
    fake::transcript.clear();
    testing::internal::CaptureStderr();
    bool ended = AccessEndsTheRun(access.write, access.port);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), access.message);
    EXPECT_TRUE(ended);
    EXPECT_FALSE(TouchedAPort());
    EXPECT_FALSE(fake::KeeperEnded());
  }
}

// A keeper stopped (SIGSTOP) or stalled never answers: the wait for it ends, one line says
// so, and the run ends as for a keeper that is gone; at the narrowing, before any access.
TEST_F(PortRightsTest, AStoppedKeeperEndsTheScan) {
  ASSERT_TRUE(rights::Grant(kLowestBase, kReachable) && rights::Granted());
  ASSERT_TRUE(rights::Narrow(kDefaultBase, kRegisterCount));
  fake::StopKeeper();
  testing::internal::CaptureStderr();
  bool ended = AccessEndsTheRun(false, kDefaultBase);
  EXPECT_TRUE(ended);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kestrawl-diag: the process that keeps the card's ports did not answer within a "
            "second (stopped or stalled); the scan ends\n");
}

TEST_F(PortRightsTest, AKeeperStoppedAtTheDialogueEndsTheProgramUntouched) {
  ASSERT_TRUE(rights::Grant(kLowestBase, kReachable) && rights::Granted());
  fake::StopKeeper();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(rights::Narrow(kDefaultBase, kRegisterCount));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "kestrawl-diag: the process that keeps the card's ports did not answer within a "
            "second (stopped or stalled); the card was not touched\n");
  EXPECT_FALSE(TouchedAPort());
}

}  // namespace kestrawl
