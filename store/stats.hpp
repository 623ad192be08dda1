// Each channel's statistics on each range it was read on, in both byte orders, for the
// test record: how many readings, the lowest, highest and mean in volts, the median move
// from one cycle to the next (the verdict's measure of noise, here a range at a time) and
// the cycles at a rail. An object of a fixed size, taken a reading at a time as the
// verdict's tallies are, and cleared only where it was used; its owner keeps it beside its
// tally.
#pragma once

#include <cstdint>
#include <vector>

#include "card/limits.hpp"
#include "card/reading.hpp"
#include "store/record.hpp"

namespace store::stats {

class Stats {
 public:
  // Forgets every reading taken so far.
  void Reset();

  // Takes one reading of scan cycle `cycle` (readings of one cycle share its number).
  void Add(const kestrawl::Reading& reading, std::uint32_t cycle);

  // The statistics of every channel and range read in `order`, by channel then range.
  std::vector<ChannelRecord> Of(kestrawl::ByteOrder order) const;

 private:
  static constexpr int kBins =
      257;  // moves of 0 to 255 counts each on its own, larger ones together
  struct Cell {
    std::uint32_t readings = 0;
    double sum = 0, lowest = 0, highest = 0;
    std::uint32_t rail = 0;
    std::uint32_t lastCycle = 0;
    std::uint16_t last = 0;
    std::uint32_t moves[kBins];
  };
  static unsigned Median(const Cell& c, std::uint32_t& compared);

  Cell cells_[kestrawl::kByteOrders][kestrawl::kChannels][kestrawl::kRangeCount];
  bool used_[kestrawl::kByteOrders][kestrawl::kChannels][kestrawl::kRangeCount] = {};
};

}  // namespace store::stats
