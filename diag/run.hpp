// The command line, read into the plan of the run, which the process entry hands down. A
// link-time seam: each program reads the scan programs' table in programs/options/ with its
// card backend's entries spliced in and sets up what they ask, the real card's
// (programs/real_command_line.cpp) and the simulator's (programs/sim_command_line.cpp, which
// sets up the simulated card or a recording replayed in its place). The run holds plain
// values only.
#pragma once

#include <cstdint>

#include "card/limits.hpp"
#include "messages/exit_status.hpp"

namespace options {

// Which scan screen is drawn: by the terminal's size, or the one asked for.
enum class Layout : std::uint8_t { kAuto, kFull, kCompact };

// What the command line asked; nothing asked keeps the screen run as it always was.
struct Run {
  // exit_status::kRun when the program is to run, otherwise the status to end with at once:
  // 0 after --help or --version, 2 after a usage error (reported), 1 after a replay that
  // cannot be read (reported).
  int exitNow = exit_status::kRun;
  const char* recordFile = nullptr;  // --record FILE
  bool append = false;               // --append: add to FILE, which must be a recording
  bool standardOutput = false;       // no FILE: the readings of a run without a terminal
  bool headless = false;             // --cycles: no terminal, no dialogue, no keys
  std::uint32_t cycles = 0;          // how many with headless
  bool baseGiven = false;            // --base
  std::uint16_t base = 0;            // the base address scanned with headless
  bool rangeGiven = false;           // --range
  std::uint8_t range = 0;            // the range code, the first of them
  // --range's keys in the order given: a run with --cycles scans each in turn, `cycles`
  // cycles on each.
  std::uint8_t ranges[kestrawl::kRangeCount] = {};
  int rangeCount = 0;
  // Where the readings come from a recording, the range of the cycle it gives next, so
  // that the scan follows each row's own range; nullptr for a card, or a --range given.
  std::uint8_t (*followRange)() = nullptr;
  bool summaryOnly = false;           // --summary-only: the verdict without the readings
  bool check = false;                 // --check: the exit status says the verdict
  bool liveVerdict = false;           // --live-verdict: the verdict so far on screen
  bool quiet = false;                 // --quiet: no verdict on standard error
  const char* verdictJson = nullptr;  // --verdict-json FILE, "-" for the standard output
  int maxNoise = -1;                  // --max-noise COUNTS, -1 for the default
  const char* expect = nullptr;       // --expect FILE: a test bench's windows
  const char* replay = nullptr;       // --replay FILE (the simulator's): the recording replayed
  const char* label = nullptr;        // --label TEXT: the card's name, or none
  Layout layout = Layout::kAuto;      // --layout
  const char* results = nullptr;      // --results URL: the store the run's record goes to
  bool resultsReadings = false;       // --results-readings: its readings too
  // Whether the readings are kept at all: for a file, the standard output or a verdict.
  bool Keeps() const { return recordFile != nullptr || headless || summaryOnly; }
};

// Reads the command line into the run it asks for.
Run Parse(int argc, char** argv);

}  // namespace options
