// The process entry: command line, port rights, terminal, program, terminal back.
#include "card/card.hpp"
#include "diag/diag.hpp"
#include "platform/display.hpp"
#include "platform/options.hpp"
#include "platform/ports.hpp"

int main(int argc, char** argv) {
  int status = options::Parse(argc, argv);
  if (status != options::kRun) return status;
  // A host that will not grant the ports at all says so now, with the terminal as it was.
  if (!ports::Probe(kestrawl::base, kestrawl::kRegisterCount)) return 1;
  if (!display::Open()) return 1;
  status = kestrawl::Main();
  display::Close();
  return status;
}
