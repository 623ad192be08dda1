#include "tests/privilege_fake.hpp"

#include <linux/capability.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/keeper.hpp"
#include "tests/fakes.hpp"

namespace fake {

Host host;
Host keeper;
bool split = false;

std::uint64_t permitted = 0;
bool inKeeper = false;
std::vector<std::uint8_t> pending;

namespace {

bool keeperEnded = false;
bool keeperDied = false;  // by a fault, before it could answer
bool keeperStopped = false;

// A call of the keeper's is marked as its own.
std::string Marked(const std::string& line) {
  return inKeeper ? "keeper " + line : line;
}

bool Holds(int capability) {
  return (host.capabilities & Capability(capability)) != 0;
}

// Writes the call to the transcript and gives the injected failure, the kernel's refusal
// for want of `needed` (-1: none needed), or success.
int Call(const std::string& call, int needed = -1) {
  std::string line = Marked(call);
  transcript.push_back(line);
  if (host.failing != nullptr && line.rfind(host.failing, 0) == 0) return EAGAIN;
  if (needed >= 0 && !Holds(needed)) return EPERM;
  return 0;
}

}  // namespace

void ResetHost() {
  host = Host{0,       ~std::uint64_t{0}, {0, 0},           true,    false, nullptr,
              nullptr, nullptr,           "0 0 4294967295", nullptr, {},    true};
  keeper = host;
  split = false;
  inKeeper = false;
  keeperEnded = false;
  keeperDied = false;
  keeperStopped = false;
  permitted = 0;
  pending.clear();
}

void SettleKeeper() {
  std::swap(host, keeper);
  inKeeper = true;
  keeper::Settle();
  inKeeper = false;
  std::swap(host, keeper);
}

// The keeper's own code answers on the keeper's host; the program's host is put back after.
bool SendToKeeper(const std::uint8_t* message, int length, std::uint8_t* reply) {
  std::swap(host, keeper);
  inKeeper = true;
  keeper::Answer answer = keeper::Take(message, length);
  inKeeper = false;
  std::swap(host, keeper);
  if (keeperDied) {
    keeperEnded = true;
    return false;
  }
  std::copy(answer.reply.bytes, answer.reply.bytes + keeper::kMessageSize, reply);
  if (!answer.goesOn) keeperEnded = true;
  return true;
}

// The instruction's line; one on a port the bitmap lacks, or the one the test makes fail,
// faults, and SIGSEGV ends the keeper.
void Instruction(const std::string& access, unsigned port) {
  std::string line = Marked(access);
  bool faults = !host.ports[port] || (host.failing != nullptr && line.rfind(host.failing, 0) == 0);
  transcript.push_back(faults ? Marked("fault " + access) : line);
  if (faults) keeperDied = true;
}

bool KeeperEnded() {
  return keeperEnded;
}

void KillKeeper() {
  keeperEnded = true;
}

void StopKeeper() {
  keeperStopped = true;
}

bool KeeperStopped() {
  return keeperStopped;
}

std::string HeldPorts(const Host& of) {
  std::string runs;
  char run[16];
  for (unsigned port = 0; port < of.ports.size(); ++port) {
    if (!of.ports[port]) continue;
    unsigned last = port;
    while (last + 1 < of.ports.size() && of.ports[last + 1]) ++last;
    if (last == port)
      std::snprintf(run, sizeof run, "%X", port);
    else
      std::snprintf(run, sizeof run, "%X-%X", port, last);
    runs += (runs.empty() ? "" : " ") + std::string(run);
    port = last;
  }
  return runs;
}

}  // namespace fake

namespace privilege {

using fake::host;

// As the kernel does, the range is checked before the right, and clearing needs none.
int SetPortAccess(unsigned first, unsigned count, bool on) {
  char line[48];
  std::snprintf(line, sizeof line, "ioperm %03X %u %s", first, count, on ? "on" : "off");
  if (count == 0 || first + count < first || first + count > host.ports.size()) {
    fake::transcript.push_back(fake::Marked(line));
    return EINVAL;
  }
  if (int error = fake::Call(line, on ? CAP_SYS_RAWIO : -1)) return error;
  if (on && host.portAnswer != 0) return host.portAnswer;
  for (unsigned port = first; port < first + count; ++port) host.ports[port] = on;
  return 0;
}

bool HasCapability(int capability) {
  return (host.capabilities & fake::Capability(capability)) != 0;
}

Identity RealIdentity() {
  return host.real;
}

bool HasRootId() {
  return host.rootId;
}

int ClearBoundingSet(int kept) {
  if (kept < 0) return fake::Call("clear bounding set", CAP_SETPCAP);
  return fake::Call("clear bounding set but " + std::to_string(kept), CAP_SETPCAP);
}

int ClearAmbientSet() {
  return fake::Call("clear ambient set");
}

int ClearGroups() {
  return fake::Call("clear groups", CAP_SETGID);
}

// As the kernel does, leaving root behind empties the capability sets, but for the permitted
// set kept on purpose (the effective set is emptied all the same).
int SetIdentity(Identity to, bool keepCapabilities) {
  char line[48];
  std::snprintf(line, sizeof line, "identity %u %u%s", to.uid, to.gid,
                keepCapabilities ? " keeping capabilities" : "");
  if (int error = fake::Call(line, CAP_SETGID)) return error;
  if (!HasCapability(CAP_SETUID)) return EPERM;
  host.real = to;
  host.rootId = to.uid == 0;
  if (!host.rootId) {
    fake::permitted = keepCapabilities ? host.capabilities : 0;
    host.capabilities = 0;
  }
  host.dumpable = true;  // as under fs.suid_dumpable=1
  return 0;
}

int ClearCapabilities() {
  if (int error = fake::Call("clear capabilities")) return error;
  host.capabilities = 0;
  fake::permitted = 0;
  return 0;
}

// The effective set may hold what is permitted: what it held, or what was kept through a
// change of identity.
int KeepOnlyCapability(int kept) {
  if (int error = fake::Call("keep only capability " + std::to_string(kept))) return error;
  std::uint64_t allowed = host.capabilities | fake::permitted;
  if (!(allowed & fake::Capability(kept))) return EPERM;
  host.capabilities = fake::Capability(kept);
  fake::permitted = 0;
  return 0;
}

int ProcessId() {
  return fake::kProgramId;
}

int DieWithParent(int parent) {
  if (int error = fake::Call("parent-death signal")) return error;
  return parent == fake::kProgramId ? 0 : ESRCH;
}

int Confine(Calls calls, int) {
  const char* names[] = {"keeper before the take", "keeper after the take", "program"};
  return fake::Call(std::string("filter ") + names[static_cast<int>(calls)]);
}

void EndAndReap(int process) {
  if (process == fake::kKeeperId) fake::transcript.push_back("end keeper");
}

int ForbidNewPrivileges() {
  if (int error = fake::Call("no new privileges")) return error;
  host.noNewPrivileges = true;
  return 0;
}

int ForbidDumps() {
  if (int error = fake::Call("not dumpable")) return error;
  host.dumpable = false;
  return 0;
}

// The keeper starts as a copy of the program, its port bitmap and privileges included, and
// settles at once, on its own host.
Split SplitOff() {
  if (int error = fake::Call("split")) return {error, false, -1, -1};
  fake::keeper = host;
  fake::split = true;
  fake::SettleKeeper();
  return {0, false, 3, fake::kKeeperId};
}

// The program's message waits in the channel until its reply is awaited.
int Send(int, const std::uint8_t* message, int size) {
  if (fake::inKeeper) return 0;
  fake::pending.assign(message, message + size);
  return 0;
}

int AwaitReply(int, std::uint8_t* reply, int size, int, std::uint64_t) {
  if (!fake::split || fake::KeeperEnded()) return EPIPE;
  if (fake::KeeperStopped()) return ETIMEDOUT;
  return fake::SendToKeeper(fake::pending.data(), size, reply) ? 0 : ECONNRESET;
}

// The keeper's own loop is never run in the tests, which answer through SendToKeeper.
int Receive(int, std::uint8_t*, int, int* sender) {
  *sender = -1;
  return 0;
}

void LeaveAllButChannel(int) {}

void Exit(int status) {
  std::exit(status);
}

std::uint8_t ReadPort(unsigned port) {
  fake::Instruction(fake::In(static_cast<std::uint16_t>(port), 0xFF), port);
  return 0xFF;
}

void WritePort(unsigned port, std::uint8_t value) {
  fake::Instruction(fake::Out(static_cast<std::uint16_t>(port), value), port);
}

const char* Variable(const char* name) {
  if (std::strcmp(name, "SUDO_UID") == 0) return host.sudoUid;
  if (std::strcmp(name, "SUDO_GID") == 0) return host.sudoGid;
  return nullptr;
}

bool ReadFirstLine(const char* path, char* line, int size) {
  const char* text = nullptr;
  if (std::strcmp(path, "/sys/kernel/security/lockdown") == 0) text = host.lockdown;
  if (std::strcmp(path, "/proc/self/uid_map") == 0) text = host.uidMap;
  if (text == nullptr) return false;
  std::snprintf(line, static_cast<std::size_t>(size), "%s", text);
  return true;
}

bool ProgramPath(char* path, int size) {
  std::snprintf(path, static_cast<std::size_t>(size), "/usr/bin/kestrawl-diag");
  return true;
}

}  // namespace privilege
