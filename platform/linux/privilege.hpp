// The host's calls that grant and give up privilege: the process's I/O-port permission
// bitmap, its capabilities and its identity, whether it may be dumped or traced, the kernel's
// own files that tell why a right is refused, and the second process that keeps the card's
// ports, with the channel to it and the port instructions it runs. A link-time seam: Linux
// system calls in kestrawl-diag, a recording stand-in in the tests.
#pragma once

#include <cstdint>

namespace privilege {

struct Identity {
  unsigned uid;
  unsigned gid;
};

// Every call that can fail returns 0, or the errno of the failure.

// Sets (on) or clears the right to the `count` ports from `first` on. Setting needs
// CAP_SYS_RAWIO, clearing nothing; the kernel refuses a count of 0 (EINVAL).
int SetPortAccess(unsigned first, unsigned count, bool on);

// Whether the effective set holds `capability` (CAP_* of linux/capability.h).
bool HasCapability(int capability);
// The user and group that started the program (the real ids).
Identity RealIdentity();
// Whether any of the program's user ids (real, effective, saved) is root.
bool HasRootId();

// Takes every capability out of the bounding set; needs CAP_SETPCAP.
int ClearBoundingSet();
int ClearAmbientSet();
// Leaves no supplementary group.
int ClearGroups();
// Sets the real, effective and saved group ids to `to.gid`, then the user ids to `to.uid`.
int SetIdentity(Identity to);
// Empties the permitted, effective and inheritable sets.
int ClearCapabilities();
// No later exec can give privileges back (PR_SET_NO_NEW_PRIVS).
int ForbidNewPrivileges();

// Neither a core file nor a tracer of the same user may read or change the process
// (PR_SET_DUMPABLE 0), whatever fs.suid_dumpable says. The kernel sets it back whenever the
// identity changes, so it comes after the identity.
int ForbidDumps();

// The process split in two, joined by a channel that carries whole messages.
struct Split {
  int error;    // 0, or the errno of the failure (nothing was split then)
  bool keeper;  // true in the new process
  int channel;  // this process's end of the channel
};
Split SplitOff();

// One message of `size` bytes sent, then one reply of `size` bytes taken back: 0, or the errno
// of the failure (EPIPE when the other end is gone).
int Exchange(int channel, const std::uint8_t* message, std::uint8_t* reply, int size);
// The next message: its length (a longer one is cut and says its whole length), 0 when the
// other end is gone, or -1.
int Receive(int channel, std::uint8_t* message, int size);
// 0, or the errno of the failure.
int Send(int channel, const std::uint8_t* message, int size);

// The new process lets go of everything the program was started with but the channel:
// every other descriptor (the terminal among them) is closed, the terminal's signals are
// ignored (Ctrl-C and a hang-up are the program's to answer), and the process takes the
// name kestrawl-ports.
void LeaveAllButChannel(int channel);
[[noreturn]] void Exit(int status);

// The port instructions themselves: they fault (SIGSEGV) on a port the bitmap does not hold.
std::uint8_t ReadPort(unsigned port);
void WritePort(unsigned port, std::uint8_t value);

// The process environment's value of `name`, or nullptr.
const char* Variable(const char* name);
// The first line of a file the kernel provides, without its line break; false where it
// cannot be read.
bool ReadFirstLine(const char* path, char* line, int size);
// The file the running program was started from; false where it cannot be told.
bool ProgramPath(char* path, int size);

}  // namespace privilege
