// The process entry: the ports granted and every privilege given up before anything is
// read, then the command line, terminal, program, terminal back.
#include "card/card.hpp"
#include "card/limits.hpp"
#include "diag/diag.hpp"
#include "platform/display.hpp"
#include "platform/options.hpp"
#include "platform/ports.hpp"

int main(int argc, char** argv) {
  // The only step with privilege: every port a base address may reach. The program never
  // forks nor execs, as the grant would go on to a child and survive an exec.
  constexpr int kReachable = kestrawl::kHighestPort - kestrawl::kLowestBase + 1;
  if (!ports::Grant(kestrawl::kLowestBase, kReachable)) return 1;
  int status = options::Parse(argc, argv);
  if (status != options::kRun) return status;
  // Ports the host refused are reported now, with the terminal as it was.
  if (!ports::Granted()) return 1;
  if (!display::Open()) return 1;
  status = kestrawl::Main();
  display::Close();
  return status;
}
