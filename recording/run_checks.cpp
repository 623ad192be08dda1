#include "recording/run_checks.hpp"

#include <cstdio>
#include <cstring>

#include "recording/csv.hpp"

namespace run_checks {

namespace {

// How far a row's time of day may stand from its run's start plus its seconds: a tool that
// wrote the times back may have rounded them to its own last digit.
constexpr std::uint64_t kSlackMillis = 1;

bool NewRun(const State& state, const Figures& row) {
  if (!state.started) return true;
  if (row.time == 0) return row.cycle == 1 && state.cycle != 1;
  return std::strcmp(row.run, state.run) != 0;
}

void Begin(State& state, const Figures& row, int line) {
  state.started = true;
  std::snprintf(state.run, sizeof state.run, "%s", row.run);
  state.firstLine = line;
  state.base = row.base;
  state.start = row.time >= row.millis ? row.time - row.millis : 0;
}

// "run 20261224T205103Z-12345", or "the run from line 2" in the older format.
void RunName(const State& state, char* text, std::size_t size) {
  if (state.run[0] != '\0')
    std::snprintf(text, size, "run %s", state.run);
  else
    std::snprintf(text, size, "the run from line %d", state.firstLine);
}

}  // namespace

bool Check(State& state, const Figures& row, int line, char* error, std::size_t size) {
  if (NewRun(state, row)) Begin(state, row, line);
  char run[kRunSize + 32];  // named only in a fault
  // Each message fits the reader's error (csv::kErrorSize) whole.
  if (row.base != state.base) {
    RunName(state, run, sizeof run);
    std::snprintf(error, size,
                  "line %d: the base goes from %X to %X within %s; a run scans one card: keep "
                  "each card's rows in a file of its own",
                  line, static_cast<unsigned>(state.base), static_cast<unsigned>(row.base), run);
    return false;
  }
  if (line != state.firstLine && row.millis < state.millis) {
    RunName(state, run, sizeof run);
    std::snprintf(error, size,
                  "line %d: seconds run back within %s, to %llu.%03llu after %llu.%03llu (line "
                  "%d): the file was sorted or joined by hand",
                  line, run, static_cast<unsigned long long>(row.millis / 1000),
                  static_cast<unsigned long long>(row.millis % 1000),
                  static_cast<unsigned long long>(state.millis / 1000),
                  static_cast<unsigned long long>(state.millis % 1000), state.millisLine);
    return false;
  }
  std::uint64_t expected = state.start + row.millis;
  if (row.time != 0 && (row.time > expected + kSlackMillis || row.time + kSlackMillis < expected)) {
    RunName(state, run, sizeof run);
    char got[csv::kTimeSize], want[csv::kTimeSize];
    csv::TimeText(row.time, got);
    csv::TimeText(expected, want);
    std::snprintf(error, size,
                  "line %d: time_utc %s is not the start of %s plus its seconds, %s: the file "
                  "was edited",
                  line, got, run, want);
    return false;
  }
  state.cycle = row.cycle;
  state.millis = row.millis;
  state.millisLine = line;
  return true;
}

}  // namespace run_checks
