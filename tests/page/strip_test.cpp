// A channel's strip: whatever the length and spacing of the readings, at most kBuckets
// buckets, each holding exactly the lowest and highest of the readings in its stretch of
// time, as a plain pass over every reading finds them.
#include "page/strip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

struct Reading {
  std::uint64_t millis;
  float volts;
  page::Clip clip;
};

// The buckets a plain pass makes for `width`: the lowest and highest in each stretch.
std::vector<page::Bucket> Expected(const std::vector<Reading>& readings, std::uint64_t width) {
  std::vector<page::Bucket> buckets(page::kBuckets);
  for (const Reading& r : readings) {
    page::Bucket& b = buckets[r.millis / width];
    b.low = b.used ? std::min(b.low, r.volts) : r.volts;
    b.high = b.used ? std::max(b.high, r.volts) : r.volts;
    b.clippedLow = b.clippedLow || r.clip == page::Clip::kLow;
    b.clippedHigh = b.clippedHigh || r.clip == page::Clip::kHigh;
    b.used = true;
  }
  return buckets;
}

// The narrowest power-of-two width whose buckets hold the last reading.
std::uint64_t NarrowestWidth(std::uint64_t last) {
  std::uint64_t width = 1;
  while (last / width >= page::kBuckets) width *= 2;
  return width;
}

struct Case {
  const char* name;
  int count;              // readings
  std::uint64_t spacing;  // milliseconds between them
  std::uint64_t start;    // the first one's time
  bool shuffled;          // taken out of the order of time
};

class Strips : public ::testing::TestWithParam<Case> {};

std::vector<Reading> Readings(const Case& c) {
  std::vector<Reading> readings;
  std::uint32_t noise = 12345;
  for (int i = 0; i < c.count; ++i) {
    noise = noise * 1103515245u + 12345u;
    float volts = static_cast<float>(static_cast<int>(noise >> 20) - 2048) / 409.6f;
    page::Clip clip = noise % 97 == 0   ? page::Clip::kHigh
                      : noise % 89 == 0 ? page::Clip::kLow
                                        : page::Clip::kNone;
    readings.push_back({c.start + static_cast<std::uint64_t>(i) * c.spacing, volts, clip});
  }
  if (c.shuffled) std::reverse(readings.begin(), readings.end());
  return readings;
}

}  // namespace

TEST_P(Strips, HoldTheLowestAndHighestOfEveryStretch) {
  const Case& c = GetParam();
  std::vector<Reading> readings = Readings(c);
  auto strip = std::make_unique<page::Strip>();
  std::uint64_t last = 0;
  for (const Reading& r : readings) {
    page::Add(*strip, r.millis, r.volts, r.clip);
    last = std::max(last, r.millis);
  }
  std::uint64_t width = NarrowestWidth(last);
  ASSERT_EQ(strip->width, width);
  std::vector<page::Bucket> expected = Expected(readings, width);
  for (int i = 0; i < page::kBuckets; ++i) {
    const page::Bucket& got = strip->buckets[i];
    ASSERT_EQ(got.used, expected[i].used) << "bucket " << i;
    if (!got.used) continue;
    EXPECT_EQ(got.low, expected[i].low) << "bucket " << i;
    EXPECT_EQ(got.high, expected[i].high) << "bucket " << i;
    EXPECT_EQ(got.clippedLow, expected[i].clippedLow) << "bucket " << i;
    EXPECT_EQ(got.clippedHigh, expected[i].clippedHigh) << "bucket " << i;
  }
  // Once the buckets have widened, the readings reach past half of them.
  if (width > 1) {
    EXPECT_GT(page::Reach(*strip), page::kBuckets / 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, Strips,
    ::testing::Values(Case{"one_reading", 1, 1, 0, false},
                      Case{"one_late_reading", 1, 1, 5'000'000, false},
                      Case{"fills_every_bucket", page::kBuckets, 1, 0, false},
                      Case{"one_past_the_last", page::kBuckets + 1, 1, 0, false},
                      Case{"three_cycles", 3, 1096, 1001, false},
                      Case{"an_hour_of_cycles", 3600, 1096, 1001, false},
                      Case{"an_hour_taken_backwards", 3600, 1096, 1001, true},
                      Case{"a_day_of_readings", 345'600, 250, 0, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(Strip, KeepsTheSameSizeHoweverLongTheRecording) {
  // The strip is its buckets and their width, nothing that grows.
  EXPECT_EQ(sizeof(page::Strip), sizeof(std::uint64_t) + page::kBuckets * sizeof(page::Bucket));
}

TEST(Strip, ReachesNothingBeforeItsFirstReading) {
  page::Strip strip;
  EXPECT_EQ(page::Reach(strip), 0);
  page::Add(strip, 7, 1.5f, page::Clip::kNone);
  EXPECT_EQ(page::Reach(strip), 8);
}
