#include "page/strip.hpp"

#include <algorithm>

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
  while (millis / strip.width >= static_cast<std::uint64_t>(kBuckets)) Widen(strip);
  Bucket one;
  one.used = true;
  one.low = one.high = volts;
  one.clippedLow = clip == Clip::kLow;
  one.clippedHigh = clip == Clip::kHigh;
  Bucket& b = strip.buckets[millis / strip.width];
  b = Merge(b, one);
}

int Reach(const Strip& strip) {
  for (int i = kBuckets; i > 0; --i)
    if (strip.buckets[i - 1].used) return i;
  return 0;
}

}  // namespace page
