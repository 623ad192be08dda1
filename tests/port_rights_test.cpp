// The right to the card's ports on Linux, against a host that keeps the kernel's rules:
// what each refusal tells the user, the exact ports asked for, and that every privilege is
// gone after the grant and before the first register access.
#include <gtest/gtest.h>
#include <linux/capability.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "card/card.hpp"
#include "diag/diag.hpp"
#include "platform/console/console.hpp"
#include "platform/linux/rights.hpp"
#include "tests/fakes.hpp"
#include "tests/privilege_fake.hpp"

// Inside the namespace, uint is the card's 16-bit type rather than the C library's.
namespace kestrawl {
using Transcript = std::vector<std::string>;

namespace {

// The transcript from the port request on, up to and with the first register access.
Transcript FromClaimToFirstAccess() {
  Transcript part;
  bool inside = false;
  for (const std::string& line : fake::transcript) {
    inside = inside || line.rfind("claim", 0) == 0;
    if (!inside) continue;
    part.push_back(line);
    if (line.rfind("in ", 0) == 0 || line.rfind("out ", 0) == 0) break;
  }
  return part;
}

bool TouchedAPort() {
  for (const std::string& line : fake::transcript)
    if (line.rfind("in ", 0) == 0 || line.rfind("out ", 0) == 0) return true;
  return false;
}

// Runs the whole program with Enter at the dialogue, a key at the introduction and ESC in
// the first cycle; returns its exit status and leaves what it wrote on stderr.
int RunProgram(std::string* errors, const char* address = "") {
  fake::Type(std::string(address) + "\r \x1b");
  testing::internal::CaptureStderr();
  int status = Main();
  *errors = testing::internal::GetCapturedStderr();
  return status;
}

}  // namespace

class PortRightsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake::Reset();
    fake::ResetHost();
    fake::SetClaim(rights::Claim);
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
     "no access to I/O ports 0x200-0x203: permission denied; run it as root or give it the "
     "capability: sudo setcap cap_sys_rawio+ep /usr/bin/kestrawl-diag"},
    {"LockedDown", EPERM, true, "none [integrity] confidentiality", "0 0 4294967295",
     "no access to I/O ports 0x200-0x203: the kernel is locked down (integrity), which forbids "
     "raw port access even with CAP_SYS_RAWIO, as under Secure Boot; boot with lockdown off to "
     "use the card"},
    {"InAContainer", EPERM, true, "[none] integrity confidentiality", "0 100000 65536",
     "no access to I/O ports 0x200-0x203: the kernel refuses raw port access in a container (a "
     "user namespace), even with CAP_SYS_RAWIO; run it on the host"},
    {"RefusedForNoReasonGiven", EPERM, true, nullptr, "0 0 4294967295",
     "no access to I/O ports 0x200-0x203: the kernel refuses raw port access although the "
     "program has CAP_SYS_RAWIO, as under lockdown or Secure Boot, or in a container; run it "
     "on the host with lockdown off"},
    {"NoPortIo", ENOSYS, true, nullptr, "0 0 4294967295",
     "no access to I/O ports 0x200-0x203: this kernel has no port I/O (built without x86 "
     "CONFIG_X86_IOPL_IOPERM); boot a kernel with it, or run kestrawl-diag-sim, the same "
     "program on a simulated card"},
    {"NoSuchRange", EINVAL, true, nullptr, "0 0 4294967295",
     "no access to I/O ports 0x200-0x203: the kernel grants no such port range; choose a base "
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

// The early check: one line naming the ports and the cause, and the program ends (main
// returns 1) before it takes the terminal.
TEST_P(RefusalTest, TheEarlyCheckSaysWhyAndTouchesNothing) {
  Refuse(GetParam());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(rights::Probe(0x200, 4));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            std::string("kestrawl-diag: ") + GetParam().message + "\n");
  EXPECT_EQ(fake::transcript, Transcript{"ioperm 200 4 on"});
}

// Refused after the dialogue: the same line, exit status 1, and no register touched.
TEST_P(RefusalTest, TheProgramEndsBeforeAnyRegisterIsTouched) {
  Refuse(GetParam());
  std::string errors;
  EXPECT_EQ(RunProgram(&errors), 1);
  EXPECT_EQ(errors, std::string("kestrawl-diag: ") + GetParam().message + "\n");
  EXPECT_EQ(FromClaimToFirstAccess(), (Transcript{"claim 200 4", "ioperm 200 4 on"}));
  EXPECT_FALSE(TouchedAPort());
}

TEST_F(PortRightsTest, TheEarlyCheckGivesTheRightBackAndKeepsEverythingElse) {
  testing::internal::CaptureStderr();
  EXPECT_TRUE(rights::Probe(0x200, 4));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(fake::transcript, (Transcript{"ioperm 200 4 on", "ioperm 200 4 off"}));
  EXPECT_TRUE(fake::host.rootId);
  EXPECT_EQ(fake::host.capabilities, ~std::uint64_t{0});
}

struct Start {
  const char* name;
  privilege::Identity real;
  bool rootId;
  std::uint64_t capabilities;
  const char* sudoUid;
  const char* sudoGid;
  const char* address;  // typed at the dialogue
  Transcript expected;  // from the request to the first register access
  privilege::Identity after;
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
     {"claim 200 4", "ioperm 200 4 on", "clear bounding set", "clear ambient set", "clear groups",
      "identity 1000 1001", "clear capabilities", "no new privileges", "out 203 00"},
     {1000, 1001}},
    {"AsRootWithoutSudo",
     {0, 0},
     true,
     kAll,
     nullptr,
     nullptr,
     "",
     {"claim 200 4", "ioperm 200 4 on", "clear bounding set", "clear ambient set", "clear groups",
      "identity 65534 65534", "clear capabilities", "no new privileges", "out 203 00"},
     {65534, 65534}},
    {"SudoNamingRoot",
     {0, 0},
     true,
     kAll,
     "0",
     "0",
     "",
     {"claim 200 4", "ioperm 200 4 on", "clear bounding set", "clear ambient set", "clear groups",
      "identity 65534 65534", "clear capabilities", "no new privileges", "out 203 00"},
     {65534, 65534}},
    {"SudoIdsThatAreNoNumbers",
     {0, 0},
     true,
     kAll,
     "1000x",
     "",
     "",
     {"claim 200 4", "ioperm 200 4 on", "clear bounding set", "clear ambient set", "clear groups",
      "identity 65534 65534", "clear capabilities", "no new privileges", "out 203 00"},
     {65534, 65534}},
    // Set-user-id root: back to the user who started it, whatever that user's environment
    // claims.
    {"SetUserIdRoot",
     {1000, 100},
     true,
     kAll,
     "0",
     "0",
     "",
     {"claim 200 4", "ioperm 200 4 on", "clear bounding set", "clear ambient set", "clear groups",
      "identity 1000 100", "clear capabilities", "no new privileges", "out 203 00"},
     {1000, 100}},
    // A file capability: the user stays, the capability goes.
    {"WithTheFileCapability",
     {1000, 1000},
     false,
     fake::Capability(CAP_SYS_RAWIO),
     nullptr,
     nullptr,
     "",
     {"claim 200 4", "ioperm 200 4 on", "clear ambient set", "clear capabilities",
      "no new privileges", "out 203 00"},
     {1000, 1000}},
    {"AtAnotherAddress",
     {0, 0},
     true,
     kAll,
     "1000",
     "1000",
     "3F0",
     {"claim 3F0 4", "ioperm 3F0 4 on", "clear bounding set", "clear ambient set", "clear groups",
      "identity 1000 1000", "clear capabilities", "no new privileges", "out 3F3 00"},
     {1000, 1000}},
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
  EXPECT_EQ(FromClaimToFirstAccess(), start.expected);
  EXPECT_EQ(fake::host.capabilities, 0u);
  EXPECT_FALSE(fake::host.rootId);
  EXPECT_TRUE(fake::host.noNewPrivileges);
  EXPECT_EQ(fake::host.real.uid, start.after.uid);
  EXPECT_EQ(fake::host.real.gid, start.after.gid);
}

// A privilege that cannot be given up (setresuid can fail for the target user's process
// limit) ends the program with the ports held but untouched.
TEST_F(PortRightsTest, APrivilegeThatStaysEndsTheProgramUntouched) {
  fake::host.sudoUid = "1000";
  fake::host.sudoGid = "1000";
  fake::host.failing = "identity";
  std::string errors;
  EXPECT_EQ(RunProgram(&errors), 1);
  EXPECT_EQ(errors,
            "kestrawl-diag: cannot give up privileges after taking I/O ports 0x200-0x203 "
            "(identity: Resource temporarily unavailable); the card was not touched\n");
  EXPECT_FALSE(TouchedAPort());
}

}  // namespace kestrawl
