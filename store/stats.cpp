#include "store/stats.hpp"

#include <algorithm>
#include <cstring>

#include "card/card.hpp"
#include "card/limits.hpp"

namespace store::stats {

namespace {

constexpr int kBins = 257;  // moves of 0 to 255 counts each on its own, larger ones together

struct Cell {
  std::uint32_t readings = 0;
  double sum = 0, lowest = 0, highest = 0;
  std::uint32_t rail = 0;
  std::uint32_t lastCycle = 0;
  std::uint16_t last = 0;
  std::uint32_t moves[kBins];
};

Cell cells[kestrawl::kByteOrders][kChannels][kestrawl::kRangeCount];
bool used[kestrawl::kByteOrders][kChannels][kestrawl::kRangeCount];

unsigned Median(const Cell& c, std::uint32_t& compared) {
  compared = 0;
  for (std::uint32_t n : c.moves) compared += n;
  std::uint32_t half = (compared + 1) / 2, count = 0;
  for (int size = 0; size < kBins && compared > 0; ++size) {
    count += c.moves[size];
    if (count >= half) return static_cast<unsigned>(size);
  }
  return 0;
}

}  // namespace

void Reset() {
  for (int o = 0; o < kestrawl::kByteOrders; ++o)
    for (int ch = 0; ch < kChannels; ++ch)
      for (int r = 0; r < kestrawl::kRangeCount; ++r)
        if (used[o][ch][r]) used[o][ch][r] = false;
}

void Add(const kestrawl::Reading& reading, std::uint32_t cycle) {
  int o = static_cast<int>(reading.order);
  if (reading.channel >= kChannels || reading.range >= kestrawl::kRangeCount) return;
  const kestrawl::RangeSpan* span = kestrawl::SpanOf(reading.range);
  if (span == nullptr) return;
  double volts = kestrawl::Volts(*span, reading.reading);
  Cell& c = cells[o][reading.channel][reading.range];
  bool& first = used[o][reading.channel][reading.range];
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
  if (c.lastCycle != 0 && cycle == c.lastCycle + 1) {
    unsigned move = value > c.last ? value - c.last : c.last - value;
    ++c.moves[std::min<unsigned>(move, kBins - 1)];
  }
  c.last = value;
  c.lastCycle = cycle;
}

std::vector<ChannelRecord> Of(kestrawl::ByteOrder order) {
  std::vector<ChannelRecord> list;
  int o = static_cast<int>(order);
  for (int ch = 0; ch < kChannels; ++ch)
    for (int r = 0; r < kestrawl::kRangeCount; ++r) {
      if (!used[o][ch][r]) continue;
      const Cell& c = cells[o][ch][r];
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
