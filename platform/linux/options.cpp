// The command line of the program on the real card.
#include "platform/options.hpp"

#include <cstdio>

#include "platform/cli/command_line.hpp"
#include "platform/files/run_options.hpp"
#include "platform/report.hpp"

namespace options {

namespace {

void About() {
  std::printf(
      "Shows the 48 channels of the analog-input card in this PC's I/O ports, read in both\n"
      "byte orders. It asks for the card's base address first (default 200, in hex).\n"
      "Keys: a to i select the input range, ESC ends the program.\n"
      "The card's ports need root (sudo) or the capability CAP_SYS_RAWIO. The program\n"
      "drops root and every capability at start and never holds a port; a second process,\n"
      "kestrawl-ports, keeps them, without a port, until the base is settled, then holds\n"
      "the card's four ports and nothing else. The user can trace or dump neither.\n"
      "See %s(1).\n"
      "\n"
      "%s",
      report::ProgramName(), run_options::kUsage);
}

constexpr command_line::Help kHelp{About, nullptr};

}  // namespace

Run Parse(int argc, char** argv) {
  report::SetProgramName(argv[0]);
  // No options of its own: those of readings as data, and --help and --version.
  Run run;
  command_line::Outcome outcome =
      command_line::Read(argc, argv, run_options::kOptions, run_options::kCount,
                         [&run](int id, const char* value, std::string& why) {
                           return run_options::Apply(run, id, value, why);
                         });
  run_options::Settle(run, outcome);
  run.exitNow = command_line::Answer(outcome, kHelp);
  return run;
}

}  // namespace options
