/*
 * Each reading goes into a cell picked by byte order, channel and range, which keeps running
 * figures and a histogram of moves instead of the readings. A flag beside each cell says whether
 * its figures count: Add sets it, Reset clears it, and Of passes over cells without it. Readings
 * must come in cycle order, since a move is counted only from the cycle just before.
 */
#include "store/stats.hpp"

#include <algorithm>
#include <cstring>

#include "card/card.hpp"
#include "card/limits.hpp"

namespace store::stats {

unsigned Stats::Median(const Cell& c, std::uint32_t& compared) {
  compared = 0;
  for (std::uint32_t n : c.moves) compared += n;
  // Rounding up picks the lower of two middle moves: moves of 1 and 3 give compared 2, half 1 and
  // the answer 1.
  std::uint32_t half = (compared + 1) / 2, count = 0;
  for (int size = 0; size < kBins && compared > 0; ++size) {
    count += c.moves[size];
    if (count >= half) return static_cast<unsigned>(size);
  }
  return 0;
}

void Stats::Reset() {
  for (int o = 0; o < kestrawl::kByteOrders; ++o)
    for (int ch = 0; ch < kChannels; ++ch)
      for (int r = 0; r < kestrawl::kRangeCount; ++r)
        if (used_[o][ch][r]) used_[o][ch][r] = false;
}

void Stats::Add(const kestrawl::Reading& reading, std::uint32_t cycle) {
  int o = static_cast<int>(reading.order);
  if (reading.channel >= kChannels || reading.range >= kestrawl::kRangeCount) return;
  const kestrawl::RangeSpan* span = kestrawl::SpanOf(reading.range);
  if (span == nullptr) return;
  double volts = kestrawl::Volts(*span, reading.reading);
  Cell& c = cells_[o][reading.channel][reading.range];
  bool& first = used_[o][reading.channel][reading.range];
  // Reset clears only the flag, so old figures are wiped here; volts seeds both extremes, where a
  // zero could stand as a false lowest or highest.
  if (!first) {
    c.readings = 0, c.sum = 0, c.lowest = c.highest = volts, c.rail = 0, c.lastCycle = 0;
    std::memset(c.moves, 0, sizeof c.moves);
    first = true;
  }
  ++c.readings;
  c.sum += volts;
  c.lowest = std::min(c.lowest, volts);
  c.highest = std::max(c.highest, volts);
  auto value = static_cast<std::uint16_t>(reading.reading);
  if (value == 0 || value == kestrawl::kFullScale) ++c.rail;
  // Cycle 7 after cycle 5 counts no move, but its value is the base for cycle 8.
  if (c.lastCycle != 0 && cycle == c.lastCycle + 1) {
    unsigned move = value > c.last ? value - c.last : c.last - value;
    ++c.moves[std::min<unsigned>(move, kBins - 1)];
  }
  c.last = value;
  c.lastCycle = cycle;
}

std::vector<ChannelRecord> Stats::Of(kestrawl::ByteOrder order) const {
  std::vector<ChannelRecord> list;
  int o = static_cast<int>(order);
  for (int ch = 0; ch < kChannels; ++ch)
    for (int r = 0; r < kestrawl::kRangeCount; ++r) {
      if (!used_[o][ch][r]) continue;
      const Cell& c = cells_[o][ch][r];
      ChannelRecord one;
      one.channel = ch;
      one.range = r;
      one.readings = c.readings;
      one.lowest = c.lowest;
      one.highest = c.highest;
      one.mean = c.sum / c.readings;
      one.noise = Median(c, one.compared);
      one.railCycles = c.rail;
      list.push_back(one);
    }
  return list;
}

}  // namespace store::stats
