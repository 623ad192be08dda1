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

// Takes every capability but `kept` (-1: none) out of the bounding set; needs CAP_SETPCAP.
int ClearBoundingSet(int kept = -1);
int ClearAmbientSet();
// Leaves no supplementary group.
int ClearGroups();
// Sets the real, effective and saved group ids to `to.gid`, then the user ids to `to.uid`.
// With `keepCapabilities`, the permitted set outlives leaving root (PR_SET_KEEPCAPS).
int SetIdentity(Identity to, bool keepCapabilities = false);
// Empties the permitted, effective and inheritable sets.
int ClearCapabilities();
// Leaves `kept` alone in the permitted and effective sets, nothing inheritable; EPERM where
// it is not permitted.
int KeepOnlyCapability(int kept);
// No later exec can give privileges back (PR_SET_NO_NEW_PRIVS).
int ForbidNewPrivileges();

// Neither a core file nor a tracer of the same user may read or change the process
// (PR_SET_DUMPABLE 0), whatever fs.suid_dumpable says. The kernel sets it back whenever the
// identity changes, so it comes after the identity.
int ForbidDumps();

// This process's id.
int ProcessId();

// The process split in two, joined by a channel that carries whole messages and, to the new
// process, the id of the process that sent each one.
struct Split {
  int error;    // 0, or the errno of the failure (nothing was split then)
  bool keeper;  // true in the new process
  int channel;  // this process's end of the channel
  int other;    // in the program, the new process's id
};
Split SplitOff();

// The new process gets SIGKILL the moment `parent` ends; ESRCH when `parent` is no longer
// its parent (it has ended already). The kernel forgets the signal whenever the identity
// changes, so it comes after each change.
int DieWithParent(int parent);

// One message of `size` bytes sent: 0, or the errno of the failure (EPIPE when the other end
// is gone).
int Send(int channel, const std::uint8_t* message, int size);
// The reply to it, of `size` bytes, waited for until `deadline` (wait::Now's nanoseconds) on
// the channel and on `wake` (a descriptor that turns readable when a signal came, or -1): 0,
// EINTR when `wake` turned readable first (the reply is still to come), ETIMEDOUT, or the
// errno of the failure (EPIPE when the other end is gone).
int AwaitReply(int channel, std::uint8_t* reply, int size, int wake, std::uint64_t deadline);
// The next message: its length (a longer one is cut and says its whole length), 0 when the
// other end is gone, or -1; `sender` is the id of the process that sent it, or -1 where the
// channel did not say.
int Receive(int channel, std::uint8_t* message, int size, int* sender);

// The other process ended at once and reaped (the program's end of the split).
void EndAndReap(int process);

// The system calls each process may make from now on, for good (seccomp, with
// PR_SET_NO_NEW_PRIVS already set); any other ends the process by SIGSYS. The keeper before
// its take may receive, send, take its ports, give up its privileges and end; after it,
// only receive, send and end. The program's list is its own (privilege.cpp); it may signal
// itself and `keeper` (0 or below: none), no other process, no process group, not every
// process (kill(-1)).
enum class Calls { kKeeperBeforeTake, kKeeper, kProgram };
int Confine(Calls calls, int keeper = -1);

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
