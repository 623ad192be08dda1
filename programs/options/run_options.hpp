// The options both programs share for readings as data: a recording file, a run of a
// number of cycles without a terminal with the base address and range it scans, and the
// verdict: the table common to both programs, to which each appends its own, as the words
// of its range keys. They are read into the plan of the run.
#pragma once

#include <cstdint>
#include <string>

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

// Writes the lines of --help that say them, under their heading.
void WriteHelp();

// Applies one of these options to `run` (false, with `why`, for a value refused); an id
// that is not one of them is left alone and accepted.
bool Apply(options::Run& run, int id, const char* value, std::string& why);

// Once the whole line is read without a fault: options that need one another or exclude
// one another. A combination that makes no sense turns the outcome into a refusal.
void Settle(options::Run& run, command_line::Outcome& outcome);

}  // namespace run_options
