// A channel's figures, taken a reading at a time, against small recordings whose lowest,
// mean, highest and standard deviation are known by hand.
#include "page/figures.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct Case {
  const char* name;
  std::vector<double> values;
  double low, mean, high, noise;
};

class Figures : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(Figures, AreTheRecordingsOwn) {
  const Case& c = GetParam();
  page::Figures f;
  for (double v : c.values) page::Add(f, v);
  EXPECT_EQ(f.count, c.values.size());
  // Relative to the values' own size, as a mean near 1e8 cannot be closer than its ulp.
  double scale = std::max(1.0, std::fabs(c.mean));
  EXPECT_NEAR(f.low, c.low, 1e-12 * scale);
  EXPECT_NEAR(f.mean, c.mean, 1e-12 * scale);
  EXPECT_NEAR(f.high, c.high, 1e-12 * scale);
  EXPECT_NEAR(page::Noise(f), c.noise, 1e-9 * std::max(1.0, c.noise));
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, Figures,
    ::testing::Values(Case{"none", {}, 0, 0, 0, 0}, Case{"one", {2.5}, 2.5, 2.5, 2.5, 0},
                      Case{"steady", {4095, 4095, 4095}, 4095, 4095, 4095, 0},
                      Case{"two_apart", {-1, 1}, -1, 0, 1, 1},
                      // The textbook case: mean 5, variance 4.
                      Case{"eight", {2, 4, 4, 4, 5, 5, 7, 9}, 2, 5, 9, 2},
                      Case{"negative_volts",
                           {-4.7, -4.69, -4.71, -4.7},
                           -4.71,
                           -4.7,
                           -4.69,
                           std::sqrt(0.0001 / 2)},
                      // Far from zero: a sum of squares would cancel away most of the spread here.
                      Case{"far_from_zero",
                           {1e8 + 4, 1e8 + 7, 1e8 + 13, 1e8 + 16},
                           1e8 + 4,
                           1e8 + 10,
                           1e8 + 16,
                           std::sqrt(22.5)},
                      // A steady input with a count of noise, the same reading in every order.
                      Case{"mostly_one_code",
                           {2048, 2048, 2049, 2048, 2047, 2048, 2048, 2048},
                           2047,
                           2048,
                           2049,
                           0.5}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(FiguresOverAnHour, StayExactWhereASumOfSquaresWouldNot) {
  // 345,600 readings of 4 V give or take 1 mV, alternately: the noise is 1 mV exactly.
  page::Figures f;
  for (int i = 0; i < 345'600; ++i) page::Add(f, i % 2 ? 4.001 : 3.999);
  EXPECT_NEAR(f.mean, 4.0, 1e-12);
  EXPECT_NEAR(page::Noise(f), 0.001, 1e-9);
}
