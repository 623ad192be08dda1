#include "verdict/tally.hpp"

#include <cstdio>

#include "card/card.hpp"

namespace kestrawl::verdict {

namespace {

Tally tally;
char label[kLabelSize] = "";
Limits limits;

unsigned Distance(std::uint16_t a, std::uint16_t b) {
  return a > b ? a - b : b - a;
}

bool AtRail(std::uint16_t reading) {
  return reading <= kRailNoise || reading >= kFullScale - kRailNoise;
}

void AddMove(TableTally& table, ChannelTally& channel, const Reading& r, std::uint32_t cycle) {
  if (channel.seen && cycle == channel.lastCycle + 1 && r.range == channel.lastRange) {
    unsigned size = Distance(r.reading, channel.last);
    ++table.moves[size];
    ++channel.moves[size < kNoiseBins ? size : kNoiseBins];
    if (size > JumpOf(r.channel) && !AtRail(r.reading) && !AtRail(channel.last))
      channel.jumps.Hold(tally.cycles, tally.cycleSeen);
  }
  channel.last = r.reading;
  channel.lastCycle = cycle;
  channel.lastRange = r.range;
}

void AddVolts(ChannelTally& channel, const Reading& r) {
  const RangeSpan* span = SpanOf(r.range);
  if (span == nullptr) return;
  double volts = Volts(*span, r.reading);
  if (!channel.seen || volts < channel.lowest) channel.lowest = volts;
  if (!channel.seen || volts > channel.highest) channel.highest = volts;
  const Window& w = limits.windows[r.channel];
  if (!w.set || (volts >= w.low && volts <= w.high)) return;
  ++channel.outsideReadings;
  channel.outside.Hold(tally.cycles, tally.cycleSeen);
}

void AddToChannel(ChannelTally& channel, const Reading& r) {
  bool full = r.reading >= kFullScale - kRailNoise, zero = r.reading <= kRailNoise;
  channel.alwaysFull = channel.alwaysFull && full;
  channel.alwaysZero = channel.alwaysZero && zero;
  if (full) channel.full.Hold(tally.cycles, tally.cycleSeen);
  if (zero) channel.zero.Hold(tally.cycles, tally.cycleSeen);
  channel.tagged =
      channel.tagged && (r.word & kNibble) == (static_cast<unsigned>(r.channel) & kNibble);
}

// What the bytes of the cycle under way say of each data line, into `one` and `zero`.
void JudgeCycle(Held one[kLines], Held zero[2][kLines]) {
  for (int line = 0; line < kLines; ++line) {
    int reg = line / 8, bit = line % 8;
    if (StuckAtOne(tally.cycleBus, reg, bit)) one[line].Hold(tally.cycles, tally.cycleSeen);
    for (int highFirst = 0; highFirst < 2; ++highFirst)
      if (StuckAtZero(tally.cycleBus, reg, bit, highFirst != 0))
        zero[highFirst][line].Hold(tally.cycles, tally.cycleSeen);
  }
}

void BeginCycle(const Moment& when) {
  if (tally.readings > 0) JudgeCycle(tally.stuckOne, tally.stuckZero);
  ++tally.cycles;
  tally.cycleBus = Bus{};
  tally.cycleSeen = when;
  if (tally.cycles == 1) tally.firstSeen = when;
}

}  // namespace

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

void Reset() {
  tally = Tally{};
}

void SetLimits(const Limits& set) {
  limits = set;
}

const Limits& LimitsInForce() {
  return limits;
}

unsigned JumpOf(int channel) {
  unsigned noise = channel >= 0 && channel < kChannels ? limits.noise[channel] : 0;
  return kJumpFactor * (noise > 0 ? noise : 1);
}

void Add(const Reading& r, std::uint32_t cycle, const Moment& when) {
  if (r.channel >= kChannels) return;
  if (tally.readings == 0 || cycle != tally.lastCycle) BeginCycle(when);
  TableTally& table = tally.tables[static_cast<int>(r.order)];
  ChannelTally& channel = table.channels[r.channel];
  AddMove(table, channel, r, cycle);
  AddToChannel(channel, r);
  AddVolts(channel, r);
  channel.seen = true;
  ++table.words;
  if ((r.word & kNibble) != 0) ++table.nibbleSet;
  tally.bus.Add(r.first, r.second);
  tally.cycleBus.Add(r.first, r.second);
  tally.lastCycle = cycle;
  tally.lastSeen = when;
  tally.base = static_cast<std::uint16_t>(r.base);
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

Held StuckHeld(int line, int value, bool highFirst) {
  Held one[kLines], zero[2][kLines];
  for (int l = 0; l < kLines; ++l) {
    one[l] = tally.stuckOne[l];
    zero[0][l] = tally.stuckZero[0][l];
    zero[1][l] = tally.stuckZero[1][l];
  }
  if (tally.readings > 0) JudgeCycle(one, zero);
  return value != 0 ? one[line] : zero[highFirst ? 1 : 0][line];
}

}  // namespace kestrawl::verdict
