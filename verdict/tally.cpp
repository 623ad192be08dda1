#include "verdict/tally.hpp"

#include <cstdio>

#include "card/card.hpp"

namespace kestrawl::verdict {

namespace {

unsigned Distance(std::uint16_t a, std::uint16_t b) {
  return a > b ? a - b : b - a;
}

bool AtRail(std::uint16_t reading) {
  return reading <= kRailNoise || reading >= kFullScale - kRailNoise;
}

}  // namespace

void Tally::AddMove(TableTally& table, ChannelTally& channel, const Reading& r,
                    std::uint32_t cycle) {
  if (channel.seen && cycle == channel.lastCycle + 1 && r.range == channel.lastRange) {
    unsigned size = Distance(r.reading, channel.last);
    ++table.moves[size];
    ++channel.moves[size < kNoiseBins ? size : kNoiseBins];
    if (size > JumpOf(r.channel) && !AtRail(r.reading) && !AtRail(channel.last))
      channel.jumps.Hold(counts_.cycles, counts_.cycleSeen);
  }
  channel.last = r.reading;
  channel.lastCycle = cycle;
  channel.lastRange = r.range;
}

void Tally::AddVolts(ChannelTally& channel, const Reading& r) {
  const RangeSpan* span = SpanOf(r.range);
  if (span == nullptr) return;
  double volts = Volts(*span, r.reading);
  if (!channel.seen || volts < channel.lowest) channel.lowest = volts;
  if (!channel.seen || volts > channel.highest) channel.highest = volts;
  const Window& w = limits_.windows[r.channel];
  if (!w.set || (volts >= w.low && volts <= w.high)) return;
  ++channel.outsideReadings;
  channel.outside.Hold(counts_.cycles, counts_.cycleSeen);
}

void Tally::AddToChannel(ChannelTally& channel, const Reading& r) {
  bool full = r.reading >= kFullScale - kRailNoise, zero = r.reading <= kRailNoise;
  channel.alwaysFull = channel.alwaysFull && full;
  channel.alwaysZero = channel.alwaysZero && zero;
  if (full) channel.full.Hold(counts_.cycles, counts_.cycleSeen);
  if (zero) channel.zero.Hold(counts_.cycles, counts_.cycleSeen);
  channel.tagged =
      channel.tagged && (r.word & kNibble) == (static_cast<unsigned>(r.channel) & kNibble);
}

// What the bytes of the cycle under way say of each data line, into `one` and `zero`.
void Tally::JudgeCycle(Held one[kLines], Held zero[2][kLines]) const {
  for (int line = 0; line < kLines; ++line) {
    int reg = line / 8, bit = line % 8;
    if (StuckAtOne(counts_.cycleBus, reg, bit)) one[line].Hold(counts_.cycles, counts_.cycleSeen);
    for (int highFirst = 0; highFirst < 2; ++highFirst)
      if (StuckAtZero(counts_.cycleBus, reg, bit, highFirst != 0))
        zero[highFirst][line].Hold(counts_.cycles, counts_.cycleSeen);
  }
}

void Tally::BeginCycle(const Moment& when) {
  if (counts_.readings > 0) JudgeCycle(counts_.stuckOne, counts_.stuckZero);
  ++counts_.cycles;
  counts_.cycleBus = Bus{};
  counts_.cycleSeen = when;
  if (counts_.cycles == 1) counts_.firstSeen = when;
}

void Held::Hold(std::uint32_t cycle, const Moment& when) {
  if (cycles > 0 && last == cycle) return;
  if (cycles == 0) {
    first = cycle;
    firstSeen = when;
  }
  ++cycles;
  last = cycle;
  lastSeen = when;
}

Limits::Limits(std::uint16_t n) : usualNoise(n) {
  for (std::uint16_t& each : noise) each = n;
}

void Tally::Reset() {
  counts_ = Counts{};
}

void Tally::SetLimits(const Limits& set) {
  limits_ = set;
}

unsigned Tally::JumpOf(int channel) const {
  unsigned noise = channel >= 0 && channel < kChannels ? limits_.noise[channel] : 0;
  return kJumpFactor * (noise > 0 ? noise : 1);
}

void Tally::Add(const Reading& r, std::uint32_t cycle, const Moment& when) {
  if (r.channel >= kChannels) return;
  if (counts_.readings == 0 || cycle != counts_.lastCycle) BeginCycle(when);
  TableTally& table = counts_.tables[static_cast<int>(r.order)];
  ChannelTally& channel = table.channels[r.channel];
  AddMove(table, channel, r, cycle);
  AddToChannel(channel, r);
  AddVolts(channel, r);
  channel.seen = true;
  ++table.words;
  if ((r.word & kNibble) != 0) ++table.nibbleSet;
  counts_.bus.Add(r.first, r.second);
  counts_.cycleBus.Add(r.first, r.second);
  counts_.lastCycle = cycle;
  counts_.lastSeen = when;
  counts_.base = static_cast<std::uint16_t>(r.base);
  ++counts_.readings;
}

void Tally::Name(const char* name) {
  std::snprintf(label_, sizeof label_, "%s", name != nullptr ? name : "");
}

Held Tally::StuckHeld(int line, int value, bool highFirst) const {
  Held one[kLines], zero[2][kLines];
  for (int l = 0; l < kLines; ++l) {
    one[l] = counts_.stuckOne[l];
    zero[0][l] = counts_.stuckZero[0][l];
    zero[1][l] = counts_.stuckZero[1][l];
  }
  if (counts_.readings > 0) JudgeCycle(one, zero);
  return value != 0 ? one[line] : zero[highFirst ? 1 : 0][line];
}

}  // namespace kestrawl::verdict
