// A channel's figures: the count, lowest, mean and highest of what it read, and its noise as
// the standard deviation about the mean, taken one reading at a time (Welford's method, which
// stays exact where summing squares would cancel: a steady 4 V input over an hour would lose
// its microvolts of noise in a sum of squares).
#pragma once

#include <cstdint>

namespace page {

struct Figures {
  std::uint64_t count = 0;
  double low = 0;
  double high = 0;
  double mean = 0;
  double squares = 0;  // the sum of squared distances from the running mean
};

void Add(Figures& figures, double value);

// The standard deviation of the values themselves (over n, not n - 1: the spread of what
// was read, 0 for a single reading); 0 for none.
double Noise(const Figures& figures);

}  // namespace page
