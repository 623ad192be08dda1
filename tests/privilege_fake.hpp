// A stand-in for the host's privilege calls that keeps the kernel's rules: each test sets
// what the process holds and how the kernel answers a port request, the process's port
// bitmap follows every grant and clearing, and every call that grants or gives up a
// privilege goes into the fakes' transcript, among the port accesses.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>

#include "platform/linux/privilege.hpp"

namespace fake {

struct Host {
  int portAnswer;              // errno the kernel answers a port request with; 0 grants
  std::uint64_t capabilities;  // the effective and permitted set: bit n is capability n
  privilege::Identity real;
  bool rootId;  // whether any user id is root
  bool noNewPrivileges;
  const char* sudoUid;   // SUDO_UID, or nullptr
  const char* sudoGid;   // SUDO_GID, or nullptr
  const char* lockdown;  // /sys/kernel/security/lockdown, or nullptr where there is none
  const char* uidMap;    // the first line of /proc/self/uid_map
  const char* failing;   // the start of a transcript line whose call fails with EAGAIN, or nullptr
  std::bitset<0x10000> ports;  // the I/O permission bitmap: bit n is port n
};

extern Host host;

constexpr std::uint64_t Capability(int number) {
  return std::uint64_t{1} << number;
}

// Root, with every capability, on the host's own namespace, no lockdown, no sudo, no port.
void ResetHost();

// The ports the bitmap holds, as runs in hex: "200-203", "100-1FF 300", or "" for none.
std::string HeldPorts();

}  // namespace fake
