/*
 * Adds the real card's help text to the scan programs' shared command line. One constant entry
 * record, without options, goes both to the reading and to the answer, so what is accepted and
 * what --help lists come from the same table.
 */
#include "programs/options/real_options.hpp"

#include <cstdio>

#include "card/limits.hpp"
#include "messages/messages.hpp"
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
}

// No options of its own: those of readings as data, and --help and --version.
constexpr run_options::Entries kEntries{nullptr, 0, nullptr, About, nullptr};

}  // namespace

// The callback would store a backend's own option; the record splices none in, so there is no
// value for it to take and it just accepts.
run_options::Outcome Read(int argc, char* const argv[]) {
  return run_options::Read(argc, argv, kEntries,
                           [](int, const char*, std::string&) { return true; });
}

int Answer(const run_options::Outcome& outcome) {
  return run_options::Answer(outcome, kEntries);
}

}  // namespace real_options
