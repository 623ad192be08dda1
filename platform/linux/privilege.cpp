// Privilege on Linux: ioperm, the capability sets through the raw capget/capset calls (no
// library needed, which keeps the static build simple), the ids and prctl.
#include "platform/linux/privilege.hpp"

#include <grp.h>
#include <linux/capability.h>
#include <sys/io.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace privilege {

namespace {

int Result(int status) {
  return status == 0 ? 0 : errno;
}

struct CapabilitySets {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
};

}  // namespace

int SetPortAccess(unsigned first, unsigned count, bool on) {
  return Result(ioperm(first, count, on ? 1 : 0));
}

bool HasCapability(int capability) {
  CapabilitySets sets;
  if (syscall(SYS_capget, &sets.header, sets.data) != 0) return false;
  return (sets.data[CAP_TO_INDEX(capability)].effective & CAP_TO_MASK(capability)) != 0;
}

Identity RealIdentity() {
  return {getuid(), getgid()};
}

bool HasRootId() {
  uid_t real, effective, saved;
  if (getresuid(&real, &effective, &saved) != 0) return true;
  return real == 0 || effective == 0 || saved == 0;
}

// The kernel answers EINVAL past the last capability it knows.
int ClearBoundingSet() {
  for (int capability = 0; prctl(PR_CAPBSET_READ, capability, 0, 0, 0) >= 0; ++capability)
    if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) return errno;
  return 0;
}

// A kernel too old for ambient capabilities (EINVAL) has none to clear.
int ClearAmbientSet() {
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) == 0 || errno == EINVAL) return 0;
  return errno;
}

int ClearGroups() {
  return Result(setgroups(0, nullptr));
}

int SetIdentity(Identity to) {
  if (setresgid(to.gid, to.gid, to.gid) != 0) return errno;
  return Result(setresuid(to.uid, to.uid, to.uid));
}

int ClearCapabilities() {
  CapabilitySets sets;
  return Result(static_cast<int>(syscall(SYS_capset, &sets.header, sets.data)));
}

int ForbidNewPrivileges() {
  return Result(prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0));
}

const char* Variable(const char* name) {
  return std::getenv(name);
}

bool ReadFirstLine(const char* path, char* line, int size) {
  std::FILE* file = std::fopen(path, "re");
  if (file == nullptr) return false;
  bool read = std::fgets(line, size, file) != nullptr;
  std::fclose(file);
  if (read) line[std::strcspn(line, "\n")] = '\0';
  return read;
}

bool ProgramPath(char* path, int size) {
  ssize_t length = readlink("/proc/self/exe", path, static_cast<std::size_t>(size - 1));
  if (length <= 0) return false;
  path[length] = '\0';
  return true;
}

}  // namespace privilege
