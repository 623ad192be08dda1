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

// A move far beyond the noise, and not to or from a rail, waits a cycle: one back by as much
// is a glitch, held once in the cycle it went out in; anything else a step that held.
void AddJump(ChannelTally& channel, const Reading& r, unsigned size, int move) {
  bool big = size > JumpOf(r.channel) && !AtRail(r.reading) && !AtRail(channel.last);
  if (channel.jumpCycle != 0) {
    if (big && move * channel.jumpSign < 0)
      channel.jumps.Hold(channel.jumpCycle, channel.jumpSeen);
    else
      ++channel.steps;
    channel.jumpCycle = 0;
    if (big && move * channel.jumpSign < 0) return;
  }
  if (!big) return;
  channel.jumpCycle = tally.cycles;
  channel.jumpSign = move;
  channel.jumpSeen = tally.cycleSeen;
}

void AddMove(TableTally& table, ChannelTally& channel, const Reading& r, std::uint32_t cycle) {
  if (channel.seen && cycle == channel.lastCycle + 1 && r.range == channel.lastRange) {
    unsigned size = Distance(r.reading, channel.last);
    ++table.moves[size];
    ++channel.moves[size < kNoiseBins ? size : kNoiseBins];
    int move = static_cast<int>(r.reading) - static_cast<int>(channel.last);
    if (move != 0) {
      if (channel.lastMove != 0) {
        ++channel.followed;
        if ((move > 0) != (channel.lastMove > 0)) ++channel.turned;
      }
      channel.lastMove = move;
    }
    AddJump(channel, r, size, move);
  } else {
    channel.jumpCycle = 0;  // a range changed or a cycle missed: nothing to come back to
    channel.lastMove = 0;
  }
  channel.last = r.reading;
  channel.lastCycle = cycle;
  channel.lastRange = r.range;
}

void AddCounts(ChannelTally& channel, const Reading& r) {
  auto reading = static_cast<std::uint16_t>(r.reading);
  if (!channel.seen || reading < channel.lowestCount) channel.lowestCount = reading;
  if (!channel.seen || reading > channel.highestCount) channel.highestCount = reading;
  channel.anyBits = static_cast<std::uint16_t>(channel.anyBits | reading);
  if (!channel.seen) channel.trend.range = r.range;
  if (r.range != channel.trend.range) return;
  Trend& t = channel.trend;
  double at = tally.cycles, x = reading;
  t.n += 1;
  t.t += at;
  t.tt += at * at;
  t.x += x;
  t.xt += x * at;
  t.xx += x * x;
}

void AddVolts(ChannelTally& channel, const Reading& r) {
  const RangeSpan* span = SpanOf(r.range);
  if (span == nullptr) return;
  double volts = Volts(*span, r.reading);
  channel.sumVolts += volts;
  RangeTally& on = channel.ranges[r.range];
  if (on.readings == 0 || volts < on.lowest) on.lowest = volts;
  if (on.readings == 0 || volts > on.highest) on.highest = volts;
  ++on.readings;
  on.sum += r.reading;
  on.full += r.reading >= kFullScale - kRailNoise;
  on.zero += r.reading <= kRailNoise;
  tally.rangesSeen = static_cast<std::uint16_t>(tally.rangesSeen | 1u << r.range);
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

// Whether readings from `low` to `high` take in one whose bit `bit` is not `value`.
bool Spans(unsigned low, unsigned high, int bit, int value) {
  unsigned other = (low >> bit & 1) != static_cast<unsigned>(value)
                       ? low
                       : (value != 0 ? ((low >> bit) + 1) << bit : ((low >> bit) | 1) << bit);
  return other <= high;
}

// Whether the cycle's readings in the table of `highFirst` would have moved `line` off
// `value`: a line of the low four bits always, one of the reading where they span it.
bool CycleCrosses(int line, int value, bool highFirst) {
  int bit = WordBit(line / 8, line % 8, highFirst) - 4;
  int t = static_cast<int>(highFirst ? ByteOrder::kHighFirst : ByteOrder::kManual);
  if (bit < 0 || !tally.cycleRead[t]) return true;
  return Spans(tally.cycleLow[t], tally.cycleHigh[t], bit, value);
}

// What the bytes of the cycle under way say of each data line, into `one` and `zero`.
void JudgeCycle(Held one[2][kLines], Held zero[2][kLines]) {
  for (int line = 0; line < kLines; ++line) {
    int reg = line / 8, bit = line % 8;
    for (int highFirst = 0; highFirst < 2; ++highFirst) {
      if (StuckAtOne(tally.cycleBus, reg, bit) && CycleCrosses(line, 1, highFirst != 0))
        one[highFirst][line].Hold(tally.cycles, tally.cycleSeen);
      if (StuckAtZero(tally.cycleBus, reg, bit, highFirst != 0) &&
          CycleCrosses(line, 0, highFirst != 0))
        zero[highFirst][line].Hold(tally.cycles, tally.cycleSeen);
    }
  }
}

void BeginCycle(const Moment& when) {
  if (tally.readings > 0) JudgeCycle(tally.stuckOne, tally.stuckZero);
  ++tally.cycles;
  tally.cycleBus = Bus{};
  for (bool& read : tally.cycleRead) read = false;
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
  AddCounts(channel, r);
  AddVolts(channel, r);
  channel.seen = true;
  ++table.words;
  if ((r.word & kNibble) != 0) ++table.nibbleSet;
  tally.bus.Add(r.first, r.second);
  tally.cycleBus.Add(r.first, r.second);
  int t = static_cast<int>(r.order);
  auto reading = static_cast<std::uint16_t>(r.reading);
  if (!tally.cycleRead[t] || reading < tally.cycleLow[t]) tally.cycleLow[t] = reading;
  if (!tally.cycleRead[t] || reading > tally.cycleHigh[t]) tally.cycleHigh[t] = reading;
  tally.cycleRead[t] = true;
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
  Held one[2][kLines], zero[2][kLines];
  for (int h = 0; h < 2; ++h)
    for (int l = 0; l < kLines; ++l) {
      one[h][l] = tally.stuckOne[h][l];
      zero[h][l] = tally.stuckZero[h][l];
    }
  if (tally.readings > 0) JudgeCycle(one, zero);
  return value != 0 ? one[highFirst ? 1 : 0][line] : zero[highFirst ? 1 : 0][line];
}

}  // namespace kestrawl::verdict
