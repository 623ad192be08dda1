// A stand-in for the host's privilege calls that keeps the kernel's rules: each test sets
// what the process holds and how the kernel answers a port request, the process's port
// bitmap follows every grant and clearing, and every call that grants or gives up a
// privilege goes into the fakes' transcript, among the port accesses. The split makes a
// second host of the first, the keeper's: a message to it is answered at once by the
// keeper's own code, on that host, and its calls go into the transcript marked "keeper ".
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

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
  bool dumpable;               // as the kernel does, made true again by a change of identity
};

// The process the call is made in: the program, or the keeper while it answers.
extern Host host;
// The keeper's process while the program runs; split says whether there is one.
extern Host keeper;
extern bool split;

constexpr std::uint64_t Capability(int number) {
  return std::uint64_t{1} << number;
}

// Root, with every capability, on the host's own namespace, no lockdown, no sudo, no port.
void ResetHost();

// The ports the bitmap holds, as runs in hex: "200-203", "100-1FF 300", or "" for none.
std::string HeldPorts(const Host& of = host);

// A message of `length` bytes to the keeper, as the program's channel would carry it, and
// its reply; false when the keeper died of a fault on the way (a port it does not hold, or
// the access `failing` names).
bool SendToKeeper(const std::uint8_t* message, int length, std::uint8_t* reply);
// Whether the keeper has ended (it does on a message it refuses, and when it dies).
bool KeeperEnded();
// The keeper killed from outside.
void KillKeeper();
// The keeper stopped from outside (SIGSTOP): it never answers.
void StopKeeper();
bool KeeperStopped();

// The ids the program and the keeper have.
constexpr int kProgramId = 100;
constexpr int kKeeperId = 101;

// What the split's keeper does first (keeper::Settle), on its own host.
void SettleKeeper();

// The permitted capabilities kept through a change of identity, which the effective set may
// take back; whether the keeper's calls are made; the message waiting in the channel.
extern std::uint64_t permitted;
extern bool inKeeper;
extern std::vector<std::uint8_t> pending;

}  // namespace fake
