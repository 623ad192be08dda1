// A test bench's limits: the file --expect names, a CSV of each channel's window in volts
// (and, where it gives one, its noise limit in counts), read with the care a recording is
// read with: a line that is not a window is refused, naming the line and the fault. The
// file's lines are read as pure logic into the verdict's limits; the file itself is read
// here too, through the host's file calls (platform/files.hpp).
#pragma once

#include <string>
#include <string_view>

#include "card/limits.hpp"
#include "verdict/tally.hpp"

namespace expect {

// The header: these columns, a noise limit's optional.
inline constexpr const char* kHeader = "channel,min_volts,max_volts";
inline constexpr const char* kNoiseColumn = "max_noise_counts";
// The range a window is for, a range key (a to i), after the others; empty or left out
// for every range.
inline constexpr const char* kRangeColumn = "range";

struct Reader {
  int line = 0;  // the line read last, from 1
  bool noiseColumn = false;
  bool rowNames = false;  // a first column of row names, as R writes one
  bool rangeColumn = false;
  int blankLine = 0;  // the first blank line after the header, 0 for none yet
  // Where each channel was given, for every range (first) and for each; 0 for not yet.
  int lineOf[kestrawl::kRangeCount + 1][kestrawl::kChannels] = {};
  int channels = 0;
  std::string error;  // why the file was refused, with its line
};

// Takes line `text` (without its line end) into `limits`. False, with `reader.error`, for
// a line that is not what the file must hold there.
bool Take(Reader& reader, std::string_view text, kestrawl::verdict::Limits& limits);
// The whole file read: false, with the error, for one that gave no window.
bool Finish(Reader& reader);

// Reads the file at `path` into `limits`. Returns exit_status::kRun, 2 for a file that is
// not a list of windows, 1 for one that cannot be read (each reported in one line).
int Load(const char* path, kestrawl::verdict::Limits& limits);

}  // namespace expect
