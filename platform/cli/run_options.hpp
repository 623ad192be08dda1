// The options both programs share for readings as data: a recording file, a run of a
// number of cycles without a terminal with the base address and range it scans, and the
// verdict. They are read into the plan of the run; each program adds them to its own.
#pragma once

#include <string>

#include "platform/cli/command_line.hpp"
#include "platform/options.hpp"

namespace run_options {

// Ids above every program's own options.
constexpr int kFirstId = command_line::kFirstId + 0x80;

extern const command_line::Option kOptions[];
extern const int kCount;

// The lines of --help that say them.
extern const char* const kUsage;

// Applies one of these options to `run` (false, with `why`, for a value refused); an id
// that is not one of them is left alone and accepted.
bool Apply(options::Run& run, int id, const char* value, std::string& why);

// Once the whole line is read without a fault: options that need one another or exclude
// one another. A combination that makes no sense turns the outcome into a refusal.
void Settle(options::Run& run, command_line::Outcome& outcome);

}  // namespace run_options
