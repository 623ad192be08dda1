/*
 * Keeps running figures, so no reading has to be stored.
 */
#include "page/figures.hpp"

#include <algorithm>
#include <cmath>

namespace page {

void Add(Figures& f, double value) {
  if (f.count == 0) {
    f.low = f.high = value;
  } else {
    f.low = std::min(f.low, value);
    f.high = std::max(f.high, value);
  }
  ++f.count;
  double before = value - f.mean;
  f.mean += before / static_cast<double>(f.count);
  // One factor uses the mean before this value, the other the mean after: 2 then 4 gives 2 * 1 =
  // 2.
  f.squares += before * (value - f.mean);
}

double Noise(const Figures& f) {
  if (f.count == 0) return 0;
  return std::sqrt(std::max(0.0, f.squares / static_cast<double>(f.count)));
}

}  // namespace page
