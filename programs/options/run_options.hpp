// The scan programs' command line: one table of the options both programs share for readings
// as data (a recording file, a run of a number of cycles without a terminal with the base
// address and range it scans, and the verdict), into which each program splices its card
// backend's entries, listed first. The table's own options are read into the plan of the
// run; a backend's by its entries (programs/options/sim_options.hpp, real_options.hpp), into
// a plain value of its own. The help is made from the same table.
#pragma once

#include <cstdint>

#include "card/limits.hpp"
#include "diag/run.hpp"
#include "messages/words.hpp"
#include "programs/options/command_line.hpp"

namespace run_options {

// Ids above every program's own options.
constexpr int kFirstId = command_line::kFirstId + 0x80;

extern const command_line::Option kOptions[];
extern const int kCount;

// A base address, as --base and the simulated card's --card-base take it: where the card
// may sit.
constexpr command_line::Number kBaseValue{16, "a hexadecimal address", kestrawl::kLowestBase,
                                          kestrawl::kHighestBase};

// The most cycles --cycles runs, and so the last cycle the simulated card's faults may be
// given to.
constexpr std::uint64_t kLongestRun = 1000000000;

// The keys that choose the range, on screen and for --range: a for the card's first range on.
constexpr char kFirstRangeKey = 'a';
constexpr char kLastRangeKey = kFirstRangeKey + kestrawl::kRangeCount - 1;
// "a to i"
constexpr command_line::Words kRangeKeys =
    command_line::Words{}.Put(kFirstRangeKey).Put(" to ").Put(kLastRangeKey);
// The line of both programs' help that says the keys.
constexpr command_line::Words kKeysHelp =
    command_line::Words{}
        .Put("Keys: ")
        .Put(kRangeKeys.text)
        .Put(" select the input range, ESC ends the program.\n");

// A card backend's entries in the table: its options, with ids from command_line::kFirstId
// up to this table's own, and what --help says of the program and of them.
struct Entries {
  const command_line::Option* options = nullptr;
  int count = 0;
  const char* heading = nullptr;  // the line above its options in --help
  void (*about)() = nullptr;      // what the program does: --help's first lines
  const char* after = nullptr;    // what --help says after its last line, or nullptr
};

struct Outcome : command_line::Outcome {
  options::Run run;  // the run asked for
};

// Reads argv[1] to argv[argc - 1] against the table with `entries` spliced in, the
// backend's options taken by `apply`. --help and --version act where they stand; the first
// fault refuses the whole line; once the whole line is read without one, options that need
// one another or exclude one another are settled, and a combination that makes no sense
// refuses it too.
Outcome Read(int argc, char* const argv[], const Entries& entries,
             const command_line::Apply& apply);

// Does what the outcome asks, with the help of the table and `entries` (command_line::Answer).
int Answer(const command_line::Outcome& outcome, const Entries& entries);

}  // namespace run_options
