// The host's calls that grant and give up privilege: the process's I/O-port permission
// bitmap, its capabilities and its identity, and the kernel's own files that tell why a
// right is refused. A link-time seam: Linux system calls in kestrawl-diag, a recording
// stand-in in the tests.
#pragma once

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

// The process environment's value of `name`, or nullptr.
const char* Variable(const char* name);
// The first line of a file the kernel provides, without its line break; false where it
// cannot be read.
bool ReadFirstLine(const char* path, char* line, int size);
// The file the running program was started from; false where it cannot be told.
bool ProgramPath(char* path, int size);

}  // namespace privilege
