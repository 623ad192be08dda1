// Privilege on Linux: ioperm, the capability sets through the raw capget/capset calls (no
// library needed, which keeps the static build simple), the ids and prctl; the keeper of
// the ports forked off with a socket pair of whole messages between the two.
#include "platform/linux/privilege.hpp"

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/io.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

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

int ForbidDumps() {
  return Result(prctl(PR_SET_DUMPABLE, 0, 0, 0, 0));
}

// A sequenced-packet socket keeps each message whole, so a message of another length is
// told from the one expected. Started with standard input, output or error closed, the
// program would find the channel where it looks for them: its ends are moved past them.
int AboveStandardFiles(int fd) {
  if (fd > STDERR_FILENO) return fd;
  int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  int error = errno;
  close(fd);
  errno = error;
  return moved;
}

Split SplitOff() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return {errno, false, -1};
  for (int& end : ends) end = AboveStandardFiles(end);
  if (ends[0] < 0 || ends[1] < 0) {
    int error = errno;
    for (int end : ends)
      if (end >= 0) close(end);
    return {error, false, -1};
  }
  pid_t child = fork();
  if (child < 0) {
    int error = errno;
    close(ends[0]);
    close(ends[1]);
    return {error, false, -1};
  }
  bool keeper = child == 0;
  close(ends[keeper ? 0 : 1]);
  return {0, keeper, ends[keeper ? 1 : 0]};
}

// A signal's handler that interrupts a call here has SA_RESTART, so the call goes on; the
// other end answers at once.
int Exchange(int channel, const std::uint8_t* message, std::uint8_t* reply, int size) {
  if (int error = Send(channel, message, size)) return error;
  ssize_t got = recv(channel, reply, static_cast<std::size_t>(size), MSG_TRUNC);
  if (got < 0) return errno;
  return got == size ? 0 : EPIPE;
}

int Receive(int channel, std::uint8_t* message, int size) {
  return static_cast<int>(recv(channel, message, static_cast<std::size_t>(size), MSG_TRUNC));
}

int Send(int channel, const std::uint8_t* message, int size) {
  ssize_t sent = send(channel, message, static_cast<std::size_t>(size), MSG_NOSIGNAL);
  if (sent < 0) return errno;
  return sent == size ? 0 : EPIPE;
}

// close_range needs Linux 5.9; an older kernel has the descriptors closed one by one.
void LeaveAllButChannel(int channel) {
  for (int signal : {SIGINT, SIGQUIT, SIGTSTP, SIGHUP, SIGPIPE, SIGTTIN, SIGTTOU, SIGWINCH})
    std::signal(signal, SIG_IGN);
  unsigned mine = static_cast<unsigned>(channel);
  if (mine > 0 && syscall(SYS_close_range, 0u, mine - 1, 0u) != 0)
    for (int fd = 0; fd < channel; ++fd) close(fd);
  if (syscall(SYS_close_range, mine + 1, ~0u, 0u) != 0)
    for (long fd = channel + 1, last = sysconf(_SC_OPEN_MAX); fd < last; ++fd)
      close(static_cast<int>(fd));
  prctl(PR_SET_NAME, "kestrawl-ports", 0, 0, 0);
}

void Exit(int status) {
  _exit(status);
}

std::uint8_t ReadPort(unsigned port) {
  return inb(static_cast<unsigned short>(port));
}

// glibc's outb takes the value first and the port second.
void WritePort(unsigned port, std::uint8_t value) {
  outb(value, static_cast<unsigned short>(port));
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
