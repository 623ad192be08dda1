// The simulator's command line.
#include <cstdio>
#include <cstring>

#include "platform/options.hpp"
#include "platform/report.hpp"

namespace options {

namespace {

void Usage() {
  std::printf(
      "Usage: %s [--help] [--version]\n"
      "Shows the 48 channels of a simulated analog-input card, read in both byte orders.\n"
      "Keys: a to i select the input range, ESC ends the program.\n",
      report::ProgramName());
}

}  // namespace

int Parse(int argc, char** argv) {
  report::SetProgramName(argv[0]);
  if (argc < 2) return kRun;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    Usage();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", report::ProgramName(), KESTRAWL_VERSION);
    return 0;
  }
  report::Error("unknown argument '%s'; try '%s --help'", argv[1], report::ProgramName());
  return 2;
}

}  // namespace options
