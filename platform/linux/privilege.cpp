// Privilege on Linux: ioperm, the capability sets through the raw capget/capset calls (no
// library needed, which keeps the static build simple), the ids and prctl; the keeper of
// the ports forked off with a socket pair of whole messages between the two; the seccomp
// filters as classic BPF written out here, from <linux/filter.h> and <linux/seccomp.h>.
#include "platform/linux/privilege.hpp"

#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/io.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
int ClearBoundingSet(int kept) {
  for (int capability = 0; prctl(PR_CAPBSET_READ, capability, 0, 0, 0) >= 0; ++capability)
    if (capability != kept && prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) return errno;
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

int SetIdentity(Identity to, bool keepCapabilities) {
  if (keepCapabilities && prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) return errno;
  if (setresgid(to.gid, to.gid, to.gid) != 0) return errno;
  int error = Result(setresuid(to.uid, to.uid, to.uid));
  if (keepCapabilities) prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0);
  return error;
}

int ClearCapabilities() {
  CapabilitySets sets;
  return Result(static_cast<int>(syscall(SYS_capset, &sets.header, sets.data)));
}

int KeepOnlyCapability(int kept) {
  CapabilitySets sets;
  sets.data[CAP_TO_INDEX(kept)].permitted = CAP_TO_MASK(kept);
  sets.data[CAP_TO_INDEX(kept)].effective = CAP_TO_MASK(kept);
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

int ProcessId() {
  return getpid();
}

void CloseBoth(const int* ends) {
  for (int i = 0; i < 2; ++i)
    if (ends[i] >= 0) close(ends[i]);
}

// The new process's end has the sender's credentials with every message (SO_PASSCRED), so
// that it can tell the program's messages from those of a process the channel was passed to.
Split SplitOff() {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
    return {errno, false, -1, -1};
  for (int& end : ends) end = AboveStandardFiles(end);
  int on = 1;
  if (ends[0] < 0 || ends[1] < 0 || setsockopt(ends[1], SOL_SOCKET, SO_PASSCRED, &on, sizeof on)) {
    int error = errno;
    CloseBoth(ends);
    return {error, false, -1, -1};
  }
  pid_t child = fork();
  if (child < 0) {
    int error = errno;
    CloseBoth(ends);
    return {error, false, -1, -1};
  }
  bool keeper = child == 0;
  close(ends[keeper ? 0 : 1]);
  return {0, keeper, ends[keeper ? 1 : 0], keeper ? -1 : child};
}

int DieWithParent(int parent) {
  if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) return errno;
  return getppid() == parent ? 0 : ESRCH;
}

// ppoll, unlike recv, is cut short by any signal's handler whatever SA_RESTART says; the
// handlers' pipe tells one that came just before the wait began. The channel is looked at
// before the deadline is: a program stopped past it (SIGSTOP, then SIGCONT) finds the reply
// that came meanwhile, and only an empty channel at the deadline is a keeper that did not
// answer.
int AwaitReply(int channel, std::uint8_t* reply, int size, int wake, std::uint64_t deadline) {
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t at = static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
                       static_cast<std::uint64_t>(now.tv_nsec);
    std::uint64_t left = at >= deadline ? 0 : deadline - at;
    timespec timeout{static_cast<time_t>(left / 1000000000u),
                     static_cast<long>(left % 1000000000u)};
    pollfd fds[2] = {{channel, POLLIN, 0}, {wake, POLLIN, 0}};
    int n = ppoll(fds, 2, &timeout, nullptr);
    if (n < 0 && errno != EINTR) return errno;
    if (n > 0 && (fds[1].revents & POLLIN)) return EINTR;
    if (n > 0 && fds[0].revents != 0) break;
    if (n == 0 && left == 0) return ETIMEDOUT;
  }
  ssize_t got = recv(channel, reply, static_cast<std::size_t>(size), MSG_TRUNC | MSG_DONTWAIT);
  if (got < 0) return errno == EAGAIN ? EPIPE : errno;
  return got == size ? 0 : EPIPE;
}

int Receive(int channel, std::uint8_t* message, int size, int* sender) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
  iovec io{message, static_cast<std::size_t>(size)};
  msghdr header{};
  header.msg_iov = &io;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof control;
  *sender = -1;
  ssize_t got = recvmsg(channel, &header, MSG_TRUNC);
  if (got < 0) return -1;
  for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_CREDENTIALS) continue;
    ucred credentials;
    std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
    *sender = credentials.pid;
  }
  return static_cast<int>(got);
}

// A keeper that does not end at once when its channel closes (stopped, say) is killed.
void EndAndReap(int process) {
  if (process <= 0) return;
  kill(process, SIGKILL);
  while (waitpid(process, nullptr, 0) < 0 && errno == EINTR) {
  }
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

namespace {

// The keeper's calls: recvmsg and sendto (send) for its messages, exit_group (_exit); before
// its take also ioperm and what giving up its privileges calls (capget, capset, prctl,
// getresuid and getppid for the checks of its identity and its parent, and seccomp itself for the
// second filter).
// A sanitizer's interceptors ask after the signal stack (sigaltstack) around the calls they
// wrap: the keeper of a sanitizer build may do that too.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESTRAWL_SANITIZER_CALLS , SYS_sigaltstack
#else
#define KESTRAWL_SANITIZER_CALLS
#endif
constexpr int kKeeperCalls[] = {SYS_recvmsg, SYS_sendto, SYS_exit_group,
                                SYS_exit KESTRAWL_SANITIZER_CALLS};
constexpr int kKeeperTakeCalls[] = {SYS_recvmsg,
                                    SYS_sendto,
                                    SYS_exit_group,
                                    SYS_exit,
                                    SYS_ioperm,
                                    SYS_capget,
                                    SYS_capset,
                                    SYS_prctl,
                                    SYS_getppid,
                                    SYS_seccomp,
                                    SYS_getresuid KESTRAWL_SANITIZER_CALLS};

// The program's calls after its drop, from the C library's start to the end of the run (and
// kill and tgkill, to itself and its keeper only, below): the
// memory, the terminal (ioctl on it, the waits, the handlers, the watchdog's timer), the
// files of the recording, the verdict's documents and the store (written beside and renamed,
// synced, locked by SQLite), the store's server (a socket, for PostgreSQL), the clock, the
// channel to the keeper and its reaping. Not there: exec, fork and clone, ptrace and the
// other process's memory, ports, identities and capabilities, mounts, modules, keys, BPF.
constexpr int kProgramCalls[] = {
    // memory, the C library's and the C++ runtime's own
    SYS_brk, SYS_mmap, SYS_munmap, SYS_mremap, SYS_mprotect, SYS_madvise, SYS_futex,
    SYS_set_robust_list, SYS_rseq, SYS_getrandom, SYS_sched_yield, SYS_sched_getaffinity,
    SYS_prlimit64, SYS_getrlimit, SYS_uname, SYS_sysinfo, SYS_exit, SYS_exit_group,
    // files and descriptors
    SYS_read, SYS_write, SYS_readv, SYS_writev, SYS_pread64, SYS_pwrite64, SYS_open, SYS_openat,
    SYS_close, SYS_close_range, SYS_lseek, SYS_fstat, SYS_stat, SYS_lstat, SYS_newfstatat,
    SYS_statx, SYS_statfs, SYS_fstatfs, SYS_access, SYS_faccessat, SYS_faccessat2, SYS_readlink,
    SYS_readlinkat, SYS_getcwd, SYS_getdents64, SYS_fcntl, SYS_flock, SYS_fsync, SYS_fdatasync,
    SYS_ftruncate, SYS_fallocate, SYS_fadvise64, SYS_rename, SYS_renameat, SYS_renameat2, SYS_link,
    SYS_linkat, SYS_unlink, SYS_unlinkat, SYS_mkdir, SYS_mkdirat, SYS_fchmod, SYS_fchown,
    SYS_utimensat, SYS_umask, SYS_dup, SYS_dup2, SYS_dup3, SYS_pipe, SYS_pipe2, SYS_ioctl,
    // waits, the clock, signals
    SYS_poll, SYS_ppoll, SYS_select, SYS_pselect6, SYS_nanosleep, SYS_clock_nanosleep,
    SYS_clock_gettime, SYS_clock_getres, SYS_gettimeofday, SYS_time, SYS_rt_sigaction,
    SYS_rt_sigprocmask, SYS_rt_sigreturn, SYS_sigaltstack, SYS_setitimer, SYS_getitimer, SYS_alarm,
    SYS_kill, SYS_tgkill, SYS_getpid, SYS_gettid, SYS_getppid, SYS_getuid, SYS_geteuid, SYS_getgid,
    SYS_getegid, SYS_getresuid, SYS_getresgid, SYS_wait4,
    // the keeper's channel and the store's server
    SYS_sendto, SYS_recvfrom, SYS_sendmsg, SYS_recvmsg, SYS_socket, SYS_connect, SYS_shutdown,
    SYS_getsockopt, SYS_setsockopt, SYS_getsockname, SYS_getpeername,
    // a check of its own rights before the drop is done (capget) and PR_GET_* (prctl)
    SYS_capget, SYS_prctl};

// The filter: a call of another architecture or ABI (x32, i386) ends the process; then one
// comparison a call allowed, and `otherwise` for the rest.
constexpr int kMostCalls = 256;
// A call allowed only when its first argument, a process id, is one of `ids` (two, each a
// real process's, above 0): the program may signal itself and its keeper, no other process.
// An id of 0 or below would be a process group or every process (kill(-1)), and is refused
// before any filter is made.
struct ToProcesses {
  int call;
  int ids[2];
};

int Install(const int* calls, int count, const ToProcesses* signals, int signalCount,
            std::uint32_t otherwise) {
  for (int i = 0; i < signalCount; ++i)
    if (signals[i].ids[0] <= 0 || signals[i].ids[1] <= 0) return EINVAL;
  sock_filter code[kMostCalls];
  int n = 0;
  auto put = [&](sock_filter instruction) { code[n++] = instruction; };
  put(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  put(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0));
  put(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  put(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
  put(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, __X32_SYSCALL_BIT, 0, 1));
  put(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS));
  // The argument's high word 0 (no negative id: no process group) and its low word an id;
  // a call that is not this one skips the seven and finds its number still loaded.
  constexpr std::uint32_t kLow = offsetof(seccomp_data, args[0]);
  for (int i = 0; i < signalCount; ++i) {
    const ToProcesses& rule = signals[i];
    put(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(rule.call), 0, 7));
    put(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kLow + 4));
    put(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 3));
    put(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kLow));
    put(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(rule.ids[0]), 2, 0));
    put(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(rule.ids[1]), 1, 0));
    put(BPF_STMT(BPF_RET | BPF_K, otherwise));
    put(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  }
  for (int i = 0; i < count; ++i) {
    put(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(calls[i]), 0, 1));
    put(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  }
  put(BPF_STMT(BPF_RET | BPF_K, otherwise));
  sock_fprog program{static_cast<unsigned short>(n), code};
  return Result(static_cast<int>(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program)));
}

template <std::size_t N>
int InstallList(const int (&calls)[N], std::uint32_t otherwise,
                const ToProcesses* signals = nullptr, int signalCount = 0) {
  static_assert(2 * N + 7 + 2 * 8 <= kMostCalls, "the filter holds every call");
  return Install(calls, static_cast<int>(N), signals, signalCount, otherwise);
}

}  // namespace

// The sanitizers' runtimes make calls of their own at the end of a run (the leak check
// stops the world with clone and ptrace), which the program's filter would take for an
// attack; their builds run without it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kProgramFiltered = false;
#else
constexpr bool kProgramFiltered = true;
#endif

// The keeper is killed outright. The program's forbidden call raises SIGSYS instead, whose
// handler (platform/terminal/signals.cpp) gives the terminal back before the signal ends
// the process, as a crash does; the call itself is never made.
int Confine(Calls calls, int keeper) {
  switch (calls) {
    case Calls::kKeeperBeforeTake:
      return InstallList(kKeeperTakeCalls, SECCOMP_RET_KILL_PROCESS);
    case Calls::kKeeper:
      return InstallList(kKeeperCalls, SECCOMP_RET_KILL_PROCESS);
    case Calls::kProgram: {
      if (!kProgramFiltered) return 0;
      // raise() is tgkill of the process itself; the keeper is ended with kill. Without a
      // keeper, kill reaches the program alone.
      int self = getpid();
      int other = keeper > 0 ? keeper : self;
      const ToProcesses signals[] = {{SYS_kill, {self, other}}, {SYS_tgkill, {self, self}}};
      return InstallList(kProgramCalls, SECCOMP_RET_TRAP, signals, 2);
    }
  }
  return EINVAL;
}

// The call itself, not the C library's _exit: a sanitizer's runtime hooks that to check for
// leaks on the way out, with calls the keeper's filter does not allow.
void Exit(int status) {
  for (;;) syscall(SYS_exit_group, status);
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
