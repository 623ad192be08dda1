// The right to the card's ports on Linux, against a host that keeps the kernel's rules:
// every port a base may reach granted first and every privilege given up right after, what
// each refusal tells the user, and the grant narrowed to exactly the card's four ports
// before the first register access.
#include <gtest/gtest.h>
#include <linux/capability.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "card/card.hpp"
#include "card/limits.hpp"
#include "diag/diag.hpp"
#include "platform/console/console.hpp"
#include "platform/linux/rights.hpp"
#include "tests/fakes.hpp"
#include "tests/privilege_fake.hpp"

// Inside the namespace, uint is the card's 16-bit type rather than the C library's.
namespace kestrawl {
using Transcript = std::vector<std::string>;

namespace {

bool IsAccess(const std::string& line) {
  return line.rfind("in ", 0) == 0 || line.rfind("out ", 0) == 0;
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
  if (rights::Grant(kLowestBase, kReachable) && rights::Granted()) status = Main(options::Run{});
  *errors = testing::internal::GetCapturedStderr();
  return status;
}

// What a start as root without sudo gives up, in order, right after the grant.
const Transcript kDropAsRoot = {"clear bounding set",   "clear ambient set",  "clear groups",
                                "identity 65534 65534", "clear capabilities", "no new privileges"};

Transcript Joined(Transcript first, const Transcript& then) {
  first.insert(first.end(), then.begin(), then.end());
  return first;
}

}  // namespace

class PortRightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    fake::ResetHost();
    fake::SetNarrow(rights::Narrow);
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
  EXPECT_EQ(fake::transcript, Joined({"ioperm 100 756 on"}, kDropAsRoot));
  EXPECT_EQ(fake::host.capabilities, 0u);
  EXPECT_FALSE(fake::host.rootId);
  EXPECT_EQ(fake::HeldPorts(), "");
}

struct Start {
  const char* name;
  privilege::Identity real;
  bool rootId;
  std::uint64_t capabilities;
  const char* sudoUid;
  const char* sudoGid;
  const char* address;  // typed at the dialogue
  Transcript dropped;   // what is given up after the grant, before the first key is read
  privilege::Identity after;
  const char* held;  // the ports the program holds at the end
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
     {"clear bounding set", "clear ambient set", "clear groups", "identity 1000 1001",
      "clear capabilities", "no new privileges"},
     {1000, 1001},
     "200-203"},
    {"AsRootWithoutSudo",
     {0, 0},
     true,
     kAll,
     nullptr,
     nullptr,
     "",
     {"clear bounding set", "clear ambient set", "clear groups", "identity 65534 65534",
      "clear capabilities", "no new privileges"},
     {65534, 65534},
     "200-203"},
    {"SudoNamingRoot",
     {0, 0},
     true,
     kAll,
     "0",
     "0",
     "",
     {"clear bounding set", "clear ambient set", "clear groups", "identity 65534 65534",
      "clear capabilities", "no new privileges"},
     {65534, 65534},
     "200-203"},
    {"SudoIdsThatAreNoNumbers",
     {0, 0},
     true,
     kAll,
     "1000x",
     "",
     "",
     {"clear bounding set", "clear ambient set", "clear groups", "identity 65534 65534",
      "clear capabilities", "no new privileges"},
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
     {"clear bounding set", "clear ambient set", "clear groups", "identity 1000 100",
      "clear capabilities", "no new privileges"},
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
     {"clear ambient set", "clear capabilities", "no new privileges"},
     {1000, 1000},
     "200-203"},
    {"AtAnotherAddress",
     {0, 0},
     true,
     kAll,
     "1000",
     "1000",
     "3F0",
     {"clear bounding set", "clear ambient set", "clear groups", "identity 1000 1000",
      "clear capabilities", "no new privileges"},
     {1000, 1000},
     "3F0-3F3"},
};

void PrintTo(const Start& start, std::ostream* out) {
  *out << start.name;
}

class StartTest : public PortRightsTest, public ::testing::WithParamInterface<Start> {};

INSTANTIATE_TEST_SUITE_P(Host, StartTest, ::testing::ValuesIn(kStarts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(StartTest, EveryPrivilegeIsGoneBeforeTheFirstRegisterAccess) {
  const Start& start = GetParam();
  fake::host.real = start.real;
  fake::host.rootId = start.rootId;
  fake::host.capabilities = start.capabilities;
  fake::host.sudoUid = start.sudoUid;
  fake::host.sudoGid = start.sudoGid;
  std::string errors;
  EXPECT_EQ(RunProgram(&errors, start.address), 0);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(BeforeTheFirstKey(), Joined({"ioperm 100 756 on"}, start.dropped));
  EXPECT_EQ(fake::host.capabilities, 0u);
  EXPECT_FALSE(fake::host.rootId);
  EXPECT_TRUE(fake::host.noNewPrivileges);
  EXPECT_EQ(fake::host.real.uid, start.after.uid);
  EXPECT_EQ(fake::host.real.gid, start.after.gid);
  EXPECT_EQ(fake::HeldPorts(), start.held);
}

struct Narrowing {
  const char* address;  // typed at the dialogue
  Transcript expected;  // from the narrowing to the first register access
  const char* held;
};

void PrintTo(const Narrowing& narrowing, std::ostream* out) {
  *out << narrowing.held;
}

class NarrowingTest : public PortRightsTest, public ::testing::WithParamInterface<Narrowing> {};

// The lowest and highest bases leave one part of the grant empty, which must not be asked
// for: the kernel refuses a count of 0.
INSTANTIATE_TEST_SUITE_P(
    Base, NarrowingTest,
    ::testing::Values(
        Narrowing{"100", {"narrow 100 4", "ioperm 104 752 off", "out 103 00"}, "100-103"},
        Narrowing{"",
                  {"narrow 200 4", "ioperm 100 256 off", "ioperm 204 496 off", "out 203 00"},
                  "200-203"},
        Narrowing{"2F0",
                  {"narrow 2F0 4", "ioperm 100 496 off", "ioperm 2F4 256 off", "out 2F3 00"},
                  "2F0-2F3"},
        Narrowing{"3F0", {"narrow 3F0 4", "ioperm 100 752 off", "out 3F3 00"}, "3F0-3F3"}),
    [](const auto& info) { return "At" + std::string(info.param.held, 3); });

TEST_P(NarrowingTest, OnlyTheCardsFourPortsAreLeftBeforeTheFirstRegisterAccess) {
  fake::host.sudoUid = "1000";
  fake::host.sudoGid = "1000";
  std::string errors;
  EXPECT_EQ(RunProgram(&errors, GetParam().address), 0);
  EXPECT_EQ(errors, "");
  EXPECT_EQ(FromNarrowing(), GetParam().expected);
  EXPECT_EQ(fake::HeldPorts(), GetParam().held);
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

// Clearing the rest of the grant fails: the program ends before it touches the card, which
// would otherwise run with ports beyond its own.
TEST_F(PortRightsTest, AGrantThatCannotBeNarrowedEndsTheProgramUntouched) {
  fake::host.failing = "ioperm 204";
  std::string errors;
  EXPECT_EQ(RunProgram(&errors), 1);
  EXPECT_EQ(errors,
            "kestrawl-diag: cannot give up I/O ports 0x204-0x3F3 (Resource temporarily "
            "unavailable); the card was not touched\n");
  EXPECT_FALSE(TouchedAPort());
}

}  // namespace kestrawl
