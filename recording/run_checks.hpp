// The checks across a recording's rows within one run, beside each row's own: one card (the
// base stays within a run), time that only goes on (`seconds` never runs back within a run)
// and each row's time of day the run's start plus its seconds, within a millisecond. Pure
// logic, as the format is: the CSV reader hands each row's figures in, once the row and its
// cycle are read, and takes a fault's words back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace run_checks {

constexpr std::size_t kRunSize = 40;  // a run's identifier and its terminator

// The run under way, as its rows so far have it.
struct State {
  bool started = false;
  char run[kRunSize] = "";   // its identifier ("" in the older format)
  int firstLine = 0;         // its first row
  std::uint32_t cycle = 0;   // the last row's cycle
  std::uint16_t base = 0;    // the card, as its first row has it
  std::uint64_t millis = 0;  // the last row's seconds, in milliseconds
  int millisLine = 0;
  std::uint64_t start = 0;  // its time of day at seconds 0 (UTC milliseconds; 0: none)
};

// One row's figures: `time` is 0 in the older format, which has neither time of day nor run
// (a run there begins at cycle 1).
struct Figures {
  const char* run;
  std::uint32_t cycle;
  std::uint16_t base;
  std::uint64_t millis;
  std::uint64_t time;
};

// Whether row `line` goes on from the run under way, or begins a run of its own; the fault,
// naming the line, in `error` (`size` bytes) otherwise.
bool Check(State& state, const Figures& row, int line, char* error, std::size_t size);

}  // namespace run_checks
