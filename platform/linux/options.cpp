// The command line of the program on the real card.
#include "platform/options.hpp"

#include <cstdio>

#include "platform/report.hpp"
#include "platform/terminal/command_line.hpp"

namespace options {

namespace {

void Usage() {
  std::printf(
      "Usage: %s [--help] [--version]\n"
      "Shows the 48 channels of the analog-input card in this PC's I/O ports, read in both\n"
      "byte orders. It asks for the card's base address first (default 200, in hex).\n"
      "Keys: a to i select the input range, ESC ends the program.\n"
      "The card's ports need root (sudo) or the capability CAP_SYS_RAWIO; all privileges are\n"
      "given up at start, and only the card's four ports are kept. See %s(1).\n",
      report::ProgramName(), report::ProgramName());
}

// No options of its own yet: --help and --version come with every command line.
bool Apply(int, const char*, std::string&) {
  return true;
}

}  // namespace

int Parse(int argc, char** argv) {
  report::SetProgramName(argv[0]);
  command_line::Outcome outcome = command_line::Read(argc, argv, nullptr, 0, Apply);
  return command_line::Answer(outcome, Usage);
}

}  // namespace options
