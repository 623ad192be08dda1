#include "analysis/tally.hpp"

#include <cstdio>

namespace kestrawl::verdict {

namespace {

// An input held at a rail still reads the converter's own noise of a count or two there.
constexpr std::uint16_t kRailNoise = 2;

Tally tally;
char label[kLabelSize] = "";

unsigned Distance(std::uint16_t a, std::uint16_t b) {
  return a > b ? a - b : b - a;
}

void AddMove(TableTally& table, ChannelTally& channel, const Reading& r, std::uint32_t cycle) {
  if (channel.seen && cycle == channel.lastCycle + 1 && r.range == channel.lastRange)
    ++table.moves[Distance(r.reading, channel.last)];
  channel.seen = true;
  channel.last = r.reading;
  channel.lastCycle = cycle;
  channel.lastRange = r.range;
}

void AddToChannel(ChannelTally& channel, const Reading& r) {
  channel.alwaysFull = channel.alwaysFull && r.reading >= kFullScale - kRailNoise;
  channel.alwaysZero = channel.alwaysZero && r.reading <= kRailNoise;
  channel.tagged =
      channel.tagged && (r.word & kNibble) == (static_cast<unsigned>(r.channel) & kNibble);
}

}  // namespace

void Reset() {
  tally = Tally{};
}

void Add(const Reading& r, std::uint32_t cycle) {
  if (r.channel >= kChannels) return;
  TableTally& table = tally.tables[static_cast<int>(r.order)];
  ChannelTally& channel = table.channels[r.channel];
  AddMove(table, channel, r, cycle);
  AddToChannel(channel, r);
  ++table.words;
  if ((r.word & kNibble) != 0) ++table.nibbleSet;
  tally.allOnes[0] &= r.first;
  tally.allOnes[1] &= r.second;
  tally.anyOnes[0] |= r.first;
  tally.anyOnes[1] |= r.second;
  if (tally.readings == 0 || cycle != tally.lastCycle) ++tally.cycles;
  tally.lastCycle = cycle;
  tally.base = r.base;
  ++tally.readings;
}

void Name(const char* name) {
  std::snprintf(label, sizeof label, "%s", name != nullptr ? name : "");
}

const char* Label() {
  return label;
}

const Tally& Tallied() {
  return tally;
}

}  // namespace kestrawl::verdict
