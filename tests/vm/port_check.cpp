// In the virtual PC: kestrawl-diag's own grant, privilege drop and narrowing on a real
// kernel, and what the process can reach after them. Started as root the way sudo starts
// it, with the card's base and one more port to read, both in hex, or "again". It prints its
// identity and capabilities after the drop, then reads the two data registers through the
// keeper (the only reads a card takes), and last the extra port with its own `in`, which
// faults: the program itself holds no port. With "again" it asks the kernel for the card's
// ports itself instead, which its system call filter answers with SIGSYS.
#include <sys/io.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "card/limits.hpp"
#include "platform/linux/privilege.hpp"
#include "platform/linux/rights.hpp"
#include "platform/ports.hpp"

namespace {

// The lines of /proc/self/status that tell the process's privilege, tabs made spaces.
void PrintPrivilege() {
  std::FILE* status = std::fopen("/proc/self/status", "re");
  if (status == nullptr) return;
  char line[256];
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "Uid:", 4) != 0 && std::strncmp(line, "CapEff:", 7) != 0 &&
        std::strncmp(line, "CapPrm:", 7) != 0 && std::strncmp(line, "NoNewPrivs:", 11) != 0)
      continue;
    line[std::strcspn(line, "\n")] = '\0';
    for (char* tab = std::strchr(line, '\t'); tab != nullptr; tab = std::strchr(tab, '\t'))
      *tab = ' ';
    std::printf("%s\n", line);
  }
  std::fclose(status);
}

void Read(unsigned port, bool ownIn) {
  std::printf("reading %X\n", port);
  std::fflush(stdout);
  auto at = static_cast<std::uint16_t>(port);
  std::printf("read %X: %02X\n", port, ownIn ? inb(at) : ports::inportb(at));
}

// A call the program's filter forbids, named by its number, as SIGSYS ends the helper.
void SayForbidden(int, siginfo_t* info, void*) {
  char line[48];
  int length = std::snprintf(line, sizeof line, "forbidden call %d\n", info->si_syscall);
  ssize_t ignored = write(STDOUT_FILENO, line, static_cast<std::size_t>(length));
  (void)ignored;
  _exit(128 + SIGSYS);
}

}  // namespace

int main(int argc, char** argv) {
  struct sigaction action {};
  action.sa_sigaction = SayForbidden;
  action.sa_flags = SA_SIGINFO;
  sigaction(SIGSYS, &action, nullptr);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s BASE PORT|again (hex)\n", argv[0]);
    return 2;
  }
  unsigned base = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 16));
  bool again = std::strcmp(argv[2], "again") == 0;
  unsigned extra = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 16));
  constexpr int kReachable = kestrawl::kHighestPort - kestrawl::kLowestBase + 1;
  if (!rights::Grant(kestrawl::kLowestBase, kReachable) || !rights::Granted()) return 1;
  PrintPrivilege();
  if (!rights::Narrow(static_cast<std::uint16_t>(base), kestrawl::kRegisterCount)) return 1;
  for (unsigned port = base; port < base + 2; ++port) Read(port, false);
  if (again) {
    std::printf("asking again\n");
    std::fflush(stdout);
    int error = privilege::SetPortAccess(base, kestrawl::kRegisterCount, true);
    std::printf("asked again: %s\n", error == 0 ? "granted" : std::strerror(error));
    return 0;
  }
  Read(extra, true);
  return 0;
}
