// In the virtual PC: what a process can reach through the port instructions, seen from
// outside. Attaches to a process with ptrace, as a debugger would, and has it run one `in`
// instruction for each port given, at the place where it stopped, with its registers and
// code put back after each; then lets it go on as it was. Prints, per port, "in PORT: XX"
// for the byte read or "in PORT: fault" when the instruction faulted (SIGSEGV, which the
// process never sees); or "attach: REASON" when the kernel refuses the attach. Run as root
// it shows a process's port rights; run as an ordinary user, whether it may be traced.
//
// Usage: kestrawl-vm-inject PID PORT... (ports in hex)
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr long kInByteFromDx = 0xEC;  // in al, dx

bool Stopped(pid_t pid, int* signal) {
  int status = 0;
  if (waitpid(pid, &status, __WALL) != pid || !WIFSTOPPED(status)) return false;
  *signal = WSTOPSIG(status);
  return true;
}

// One `in` at the stopped place. A call the process was in when it stopped is not restarted
// meanwhile (orig_rax -1); the registers put back afterwards restart it.
bool InjectIn(pid_t pid, const user_regs_struct& saved, unsigned port) {
  errno = 0;
  long word = ptrace(PTRACE_PEEKTEXT, pid, saved.rip, nullptr);
  if (errno != 0) return false;
  long patched = (word & ~0xFFL) | kInByteFromDx;
  if (ptrace(PTRACE_POKETEXT, pid, saved.rip, patched) != 0) return false;
  user_regs_struct regs = saved;
  regs.rdx = port;
  regs.rax = 0;
  regs.orig_rax = static_cast<unsigned long long>(-1);
  int signal = 0;
  bool stepped = ptrace(PTRACE_SETREGS, pid, nullptr, &regs) == 0 &&
                 ptrace(PTRACE_SINGLESTEP, pid, nullptr, nullptr) == 0 && Stopped(pid, &signal);
  if (stepped && signal == SIGTRAP && ptrace(PTRACE_GETREGS, pid, nullptr, &regs) == 0)
    std::printf("in %X: %02llX\n", port, regs.rax & 0xFF);
  else if (stepped && signal == SIGSEGV)
    std::printf("in %X: fault\n", port);
  else
    std::printf("in %X: stopped by signal %d\n", port, signal);
  std::fflush(stdout);
  return ptrace(PTRACE_POKETEXT, pid, saved.rip, word) == 0 && stepped;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s PID PORT... (ports in hex)\n", argv[0]);
    return 2;
  }
  pid_t pid = static_cast<pid_t>(std::strtol(argv[1], nullptr, 10));
  if (ptrace(PTRACE_ATTACH, pid, nullptr, nullptr) != 0) {
    std::printf("attach: %s\n", std::strerror(errno));
    return 1;
  }
  int signal = 0;
  user_regs_struct saved{};
  if (!Stopped(pid, &signal) || ptrace(PTRACE_GETREGS, pid, nullptr, &saved) != 0) {
    std::printf("no registers: %s\n", std::strerror(errno));
    return 3;
  }
  bool done = true;
  for (int i = 2; i < argc && done; ++i)
    done = InjectIn(pid, saved, static_cast<unsigned>(std::strtoul(argv[i], nullptr, 16)));
  // Detached with no signal: the stop and any fault are the tracer's, not the process's.
  if (ptrace(PTRACE_SETREGS, pid, nullptr, &saved) != 0 ||
      ptrace(PTRACE_DETACH, pid, nullptr, nullptr) != 0)
    done = false;
  return done ? 0 : 3;
}
