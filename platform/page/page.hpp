// A recording drawn as one page: what the recording holds, taken a reading at a time in
// memory of a fixed size (the runs, the ranges and their changes, each channel's readings
// in both byte orders as a strip and as figures), and the page written from it: the head,
// the verdict's lines, a chart a channel and a table of the figures, in HTML with inline
// SVG and CSS, nothing fetched from anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

#include "card/limits.hpp"
#include "platform/page/figures.hpp"
#include "platform/page/html.hpp"
#include "platform/page/strip.hpp"

namespace page {

constexpr int kChannels = kestrawl::kChannels;
constexpr int kHighFirst = 0;  // the byte orders, as the recording names them
constexpr int kManual = 1;
constexpr int kRuns = 12;   // runs named in the head; a longer list keeps its last
constexpr int kMarks = 48;  // range changes and run starts marked on the time axis
constexpr std::size_t kIdSize = 48;

// One reading of a recording, as the page takes it.
struct Sample {
  const char* run = nullptr;  // the run's identifier, where the recording names it
  std::uint64_t time = 0;     // UTC, milliseconds since 1970; 0 where the recording has none
  std::uint32_t millis = 0;   // since the run began
  std::uint32_t cycle = 0;
  std::uint8_t range = 0;
  bool manual = true;
  std::uint8_t channel = 0;
  std::uint16_t reading = 0;
  std::uint16_t base = 0;
};

struct Run {
  char id[kIdSize] = "";    // as the recording names it, or "" for one that does not
  std::uint64_t start = 0;  // the time of its first and last reading, as in Sample, or 0
  std::uint64_t end = 0;
  std::uint64_t firstMillis = 0;
  std::uint64_t lastMillis = 0;
  std::uint32_t cycles = 0;
  std::uint32_t lastCycle = 0;
  std::uint64_t offset = 0;  // where it starts on the page's time axis
};

struct Mark {
  std::uint64_t at = 0;  // on the page's time axis, in milliseconds
  bool run = false;      // a run starts here, or else a range does
  std::uint8_t range = 0;
};

struct Channel {
  Strip strips[2];  // by byte order, volts
  Figures volts[2];
  Figures counts[2];
};

struct Recording {
  std::uint64_t readings = 0;
  std::uint32_t cycles = 0;
  std::uint16_t base = 0;
  bool otherBase = false;  // rows at more than one base address
  Run runs[kRuns];
  int runCount = 0;
  std::uint32_t allRuns = 0;
  Mark marks[kMarks];
  int markCount = 0;
  std::uint32_t allMarks = 0;
  bool rangeUsed[kestrawl::kRangeCount] = {};
  std::uint8_t range = 0;  // of the last reading
  std::uint64_t end = 0;   // the page's time axis, from 0 to here
  Channel channels[kChannels];
};

// Starts `recording` afresh, and takes one reading into it.
void Reset(Recording& recording);
void Take(Recording& recording, const Sample& sample);

// What the verdict says, for the page to show.
struct Verdict {
  const char* const* lines = nullptr;
  int count = 0;
  int order = kManual;  // the byte order drawn: the verdict's, the manual's when undecided
  bool decided = false;
  const char* findings[kChannels] = {};  // what the verdict found on a channel, or nullptr
};

// Writes the page of `recording`, named after `file`.
void Write(const Recording& recording, const Verdict& verdict, const char* file, html::Writer& out);

}  // namespace page
