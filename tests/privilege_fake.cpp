/*
 * Simulates a process's privileges in one global record, host. Calls that grant or give up
 * something log the attempt to the transcript first and change the record only on success, so a
 * test can check both the order of calls and the state they leave. Lookups such as HasCapability
 * and Variable read the record and log nothing. The record outlives a single test, so ResetHost
 * has to run before each one.
 */
#include "tests/privilege_fake.hpp"

#include <linux/capability.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/fakes.hpp"

namespace fake {

Host host;

namespace {

bool Holds(int capability) {
  return (host.capabilities & Capability(capability)) != 0;
}

// Writes the call to the transcript and gives the injected failure, the kernel's refusal
// for want of `needed` (-1: none needed), or success.
int Call(const std::string& line, int needed = -1) {
  transcript.push_back(line);
  // The injected failure matches by prefix and comes before the capability check: "ioperm 204"
  // hits the clearing that starts at port 204 but not "ioperm 100 256 off".
  if (host.failing != nullptr && line.rfind(host.failing, 0) == 0) return EAGAIN;
  if (needed >= 0 && !Holds(needed)) return EPERM;
  return 0;
}

}  // namespace

void ResetHost() {
  // The values are positional and must follow the order of Host's fields. The map "0 0 4294967295"
  // gives ids the same number inside and outside.
  host = Host{0,       ~std::uint64_t{0}, {0, 0},           true,    false, nullptr,
              nullptr, nullptr,           "0 0 4294967295", nullptr, {}};
}

std::string HeldPorts() {
  std::string runs;
  char run[16];
  for (unsigned port = 0; port < host.ports.size(); ++port) {
    if (!host.ports[port]) continue;
    unsigned last = port;
    while (last + 1 < host.ports.size() && host.ports[last + 1]) ++last;
    if (last == port)
      std::snprintf(run, sizeof run, "%X", port);
    else
      std::snprintf(run, sizeof run, "%X-%X", port, last);
    runs += (runs.empty() ? "" : " ") + std::string(run);
    // The loop's own increment then moves on to last + 1, already known to be clear or past the
    // end.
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
  // The middle test catches unsigned wraparound, which would otherwise pass as a small end. For
  // 0x100 and 756 the end is 0x3F4, so 0x3F3 is the last port set.
  if (count == 0 || first + count < first || first + count > host.ports.size()) {
    fake::transcript.push_back(line);
    return EINVAL;
  }
  if (int error = fake::Call(line, on ? CAP_SYS_RAWIO : -1)) return error;
  // Only a grant gets the configured answer, and only after the capability check, so a process
  // without the right sees EPERM whatever portAnswer holds.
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
  // Calls that need a capability, such as ClearGroups, therefore have to come before this one;
  // ClearCapabilities needs none and still succeeds afterwards.
  if (!host.rootId) host.capabilities = 0;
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
