// A test's record as the results store keeps it: plain values only, made once at the end
// of a run (store/from_findings.hpp) and written by any backend as they are. The card and
// where and when it was tested, the limits in force, the answer and its class, every
// finding with its channels and figures, and each channel's statistics on each range it
// was read on; the readings themselves, one row a cycle and byte order, only where asked.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace store {

constexpr int kChannels = 48;

// One figure of a finding on one channel ("noise_counts", 11), as the verdict's document
// names it; -1 for a figure of the finding as a whole.
struct Figure {
  int channel = -1;
  std::string name;
  double value = 0;
  bool operator==(const Figure&) const = default;
};

struct FindingRecord {
  std::string kind;  // "stuck_line", as the verdict's document names it
  bool consequence = false;
  bool note = false;  // said, but no fault: the answer stands without it
  bool intermittent = false;
  std::string table;  // the byte order its channels are read in
  std::vector<int> channels;
  int line = -1;       // a stuck line's, +0 bit 0 as 0; -1 for none
  int lineReads = -1;  // what it reads
  std::uint32_t cyclesHeld = 0, firstCycle = 0, lastCycle = 0;
  std::uint64_t firstTime = 0, lastTime = 0;  // UTC milliseconds, 0 for none
  std::vector<Figure> figures;
  std::string words;  // the verdict's line for it
  bool operator==(const FindingRecord&) const = default;
};

// A channel's readings on one range, in the byte order the verdict found plausible.
struct ChannelRecord {
  int channel = 0;
  int range = 0;  // the range code
  std::uint32_t readings = 0;
  double lowest = 0, highest = 0, mean = 0;  // volts
  unsigned noise = 0;                        // the median move from cycle to cycle, counts
  std::uint32_t compared = 0;                // the moves it is the median of
  std::uint32_t railCycles = 0;              // cycles read at zero or full scale
  bool operator==(const ChannelRecord&) const = default;
};

// The limits a channel was judged against.
struct LimitRecord {
  int channel = 0;
  int noiseLimit = 0;  // counts
  bool window = false;
  double low = 0, high = 0;  // volts
  bool operator==(const LimitRecord&) const = default;
};

struct TestRecord {
  std::string run;  // the run's identifier, as its recording names it: one record a run
  std::string label;
  int base = 0;
  std::string station;
  std::uint64_t started = 0, ended = 0;  // UTC milliseconds, 0 where unknown
  std::string version;                   // the program's
  int usualNoise = 0;
  std::vector<LimitRecord> limits;
  std::string windowsDigest;  // SHA-256 of the windows file, "" for none
  std::string answerClass;    // as the verdict's document names it
  int status = 0;             // the status --check gives
  std::string byteOrder;
  std::string answer;  // the verdict's first line
  std::string why;     // a few words of why it stands so
  std::uint32_t cycles = 0, readings = 0;
  std::string recordingName, recordingDigest;  // "" where the readings went to no file
  std::vector<FindingRecord> findings;
  std::vector<ChannelRecord> channels;
  bool operator==(const TestRecord&) const = default;
};

// The readings of one cycle in one byte order, as --results-readings stores them.
struct CycleReadings {
  std::uint32_t cycle = 0;
  std::uint64_t time = 0;  // UTC milliseconds of its first reading
  int range = 0;
  bool highFirst = false;
  std::array<std::uint16_t, kChannels> words{};  // the words as read, by channel
  bool operator==(const CycleReadings&) const = default;
};

}  // namespace store
