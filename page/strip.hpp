// A channel's volts over time, kept in a bounded number of buckets: each holds the lowest
// and highest volts read in its stretch of time, so an hour of readings draws with as few
// points as a minute. The buckets start one millisecond wide and double in width, merging
// in pairs, whenever a reading falls beyond the last, so memory never grows with the
// recording and the buckets always cover it with between half and all of them in use.
#pragma once

#include <cstdint>

namespace page {

constexpr int kBuckets = 240;

struct Bucket {
  bool used = false;
  float low = 0;
  float high = 0;
  bool clippedLow = false;   // a reading of 000: the input may lie below the range
  bool clippedHigh = false;  // a reading of FFF: the input may lie above it
};

struct Strip {
  std::uint64_t width = 1;  // milliseconds a bucket covers, from 0; a power of two
  Bucket buckets[kBuckets];
};

enum class Clip { kNone, kLow, kHigh };

// Takes the reading of `volts` at `millis` (in any order of time).
void Add(Strip& strip, std::uint64_t millis, float volts, Clip clip);

// How many buckets, from the first, the strip's readings reach (0 for none).
int Reach(const Strip& strip);

}  // namespace page
