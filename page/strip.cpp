#include "page/strip.hpp"

#include <algorithm>
#include <bit>

namespace page {

namespace {

Bucket Merge(const Bucket& a, const Bucket& b) {
  if (!a.used) return b;
  if (!b.used) return a;
  Bucket m;
  m.used = true;
  m.low = std::min(a.low, b.low);
  m.high = std::max(a.high, b.high);
  m.clippedLow = a.clippedLow || b.clippedLow;
  m.clippedHigh = a.clippedHigh || b.clippedHigh;
  return m;
}

// Twice as wide, half as many: bucket i becomes the merge of buckets 2i and 2i + 1.
void Widen(Strip& strip) {
  for (int i = 0; i < kBuckets / 2; ++i)
    strip.buckets[i] = Merge(strip.buckets[2 * i], strip.buckets[2 * i + 1]);
  for (int i = kBuckets / 2; i < kBuckets; ++i) strip.buckets[i] = Bucket{};
  strip.width *= 2;
}

}  // namespace

void Add(Strip& strip, std::uint64_t millis, float volts, Clip clip) {
  // A shift, not a division: the width is a power of two.
  int shift = std::countr_zero(strip.width);
  while (millis >> shift >= static_cast<std::uint64_t>(kBuckets)) {
    Widen(strip);
    ++shift;
  }
  Bucket& b = strip.buckets[millis >> shift];
  if (!b.used) {
    b = Bucket{true, volts, volts, false, false};
  } else {
    b.low = std::min(b.low, volts);
    b.high = std::max(b.high, volts);
  }
  b.clippedLow = b.clippedLow || clip == Clip::kLow;
  b.clippedHigh = b.clippedHigh || clip == Clip::kHigh;
}

int Reach(const Strip& strip) {
  for (int i = kBuckets; i > 0; --i)
    if (strip.buckets[i - 1].used) return i;
  return 0;
}

}  // namespace page
