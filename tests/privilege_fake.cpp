#include "tests/privilege_fake.hpp"

#include <linux/capability.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "platform/linux/keeper.hpp"
#include "tests/fakes.hpp"

namespace fake {

Host host;
Host keeper;
bool split = false;

namespace {

bool inKeeper = false;
bool keeperEnded = false;
bool keeperDied = false;  // by a fault, before it could answer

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

int ClearBoundingSet() {
  return fake::Call("clear bounding set", CAP_SETPCAP);
}

int ClearAmbientSet() {
  return fake::Call("clear ambient set");
}

int ClearGroups() {
  return fake::Call("clear groups", CAP_SETGID);
}

// As the kernel does, leaving root behind empties the capability sets.
int SetIdentity(Identity to) {
  char line[48];
  std::snprintf(line, sizeof line, "identity %u %u", to.uid, to.gid);
  if (int error = fake::Call(line, CAP_SETGID)) return error;
  if (!HasCapability(CAP_SETUID)) return EPERM;
  host.real = to;
  host.rootId = to.uid == 0;
  if (!host.rootId) host.capabilities = 0;
  host.dumpable = true;  // as under fs.suid_dumpable=1
  return 0;
}

int ClearCapabilities() {
  if (int error = fake::Call("clear capabilities")) return error;
  host.capabilities = 0;
  return 0;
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

// The keeper starts as a copy of the program, its port bitmap and privileges included.
Split SplitOff() {
  if (int error = fake::Call("split")) return {error, false, -1};
  fake::keeper = host;
  fake::split = true;
  return {0, false, 3};
}

int Exchange(int, const std::uint8_t* message, std::uint8_t* reply, int size) {
  if (!fake::split || fake::KeeperEnded()) return EPIPE;
  return fake::SendToKeeper(message, size, reply) ? 0 : ECONNRESET;
}

// The keeper's own loop is never run in the tests, which answer through SendToKeeper.
int Receive(int, std::uint8_t*, int) {
  return 0;
}

int Send(int, const std::uint8_t*, int) {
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
