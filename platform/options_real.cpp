// The command line of the program on the real card.
#include <getopt.h>

#include <cstdio>

#include "platform/options.hpp"
#include "platform/report.hpp"

namespace options {

namespace {

void Usage() {
  std::printf(
      "Usage: %s [--help] [--version]\n"
      "Shows the 48 channels of the analog-input card in this PC's I/O ports, read in both\n"
      "byte orders. It asks for the card's base address first (default 200, in hex).\n"
      "Keys: a to i select the input range, ESC ends the program.\n"
      "The card's ports need root (sudo) or the capability CAP_SYS_RAWIO; all privileges are\n"
      "given up once the four ports are held. See %s(1).\n",
      report::ProgramName(), report::ProgramName());
}

// Codes no short option can have, so that a refused "--help=x" is never taken for one.
enum : int { kHelp = 1, kVersion = 2 };

const option kOptions[] = {
    {"help", no_argument, nullptr, kHelp},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// getopt leaves a refused short option in optopt and a refused long one behind optind.
void ReportUnknown(char** argv) {
  if (optopt > kVersion)
    report::Error("unknown option '-%c'; try '%s --help'", optopt, report::ProgramName());
  else
    report::Error("unknown option '%s'; try '%s --help'", argv[optind - 1], report::ProgramName());
}

}  // namespace

int Parse(int argc, char** argv) {
  report::SetProgramName(argv[0]);
  opterr = 0;  // our own one-line message instead of getopt's
  int option;
  while ((option = getopt_long(argc, argv, "", kOptions, nullptr)) != -1) {
    if (option == kHelp) {
      Usage();
      return 0;
    }
    if (option == kVersion) {
      std::printf("%s %s\n", report::ProgramName(), KESTRAWL_VERSION);
      return 0;
    }
    ReportUnknown(argv);
    return 2;
  }
  if (optind < argc) {
    report::Error("unexpected argument '%s'; try '%s --help'", argv[optind], report::ProgramName());
    return 2;
  }
  return kRun;
}

}  // namespace options
