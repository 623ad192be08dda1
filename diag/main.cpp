// The process entry: command line, terminal, program, terminal back.
#include "diag/diag.hpp"
#include "platform/display.hpp"
#include "platform/options.hpp"

int main(int argc, char** argv) {
  int status = options::Parse(argc, argv);
  if (status != options::kRun) return status;
  if (!display::Open()) return 1;
  status = kestrawl::Main();
  display::Close();
  return status;
}
