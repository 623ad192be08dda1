#include "programs/options/real_options.hpp"

#include <cstdio>

#include "card/limits.hpp"
#include "messages/messages.hpp"
#include "programs/options/command_line.hpp"
#include "programs/options/run_options.hpp"

namespace real_options {

namespace {

void About() {
  std::printf(
      "Shows the %d channels of the analog-input card in this PC's I/O ports, read in\n"
      "both byte orders. It asks for the card's base address first (default %X, in\n"
      "hex).\n"
      "%s"
      "The card's ports need root (sudo) or the capability CAP_SYS_RAWIO. At start,\n"
      "before it reads anything, the program asks for them to learn whether it may,\n"
      "gives them back at once and drops root and every capability; a second process,\n"
      "kestrawl-ports, keeps the right, without a port, until the base is settled, then\n"
      "holds the card's four ports and nothing else. The user can trace or dump\n"
      "neither.\n"
      "See %s(1).\n"
      "\n",
      kestrawl::kChannels, kestrawl::kDefaultBase, run_options::kKeysHelp.text,
      messages::ProgramName());
  run_options::WriteHelp();
}

constexpr command_line::Help kHelp{About, nullptr};

}  // namespace

options::Run Parse(int argc, char** argv) {
  messages::SetProgramName(argv[0]);
  // No options of its own: those of readings as data, and --help and --version.
  options::Run run;
  command_line::Outcome outcome =
      command_line::Read(argc, argv, run_options::kOptions, run_options::kCount,
                         [&run](int id, const char* value, std::string& why) {
                           return run_options::Apply(run, id, value, why);
                         });
  run_options::Settle(run, outcome);
  run.exitNow = command_line::Answer(outcome, kHelp);
  return run;
}

}  // namespace real_options
