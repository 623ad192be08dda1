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

// Whether readings from `low` to `high` take in one whose bit `bit` is not `value`.
bool Spans(unsigned low, unsigned high, int bit, int value) {
  unsigned other = (low >> bit & 1) != static_cast<unsigned>(value)
                       ? low
                       : (value != 0 ? ((low >> bit) + 1) << bit : ((low >> bit) | 1) << bit);
  return other <= high;
}

}  // namespace

// A move far beyond the noise, and not to or from a rail, waits a cycle: one back by as much
// is a glitch, held once in the cycle it went out in; anything else a step that held. A
// glitch's two moves are a fault's: the one out is moved from the channel's moves to its
// fault's, and the one back goes there; true for the move back.
bool Tally::AddJump(ChannelTally& channel, const Reading& r, unsigned size, int move) {
  bool big = size > JumpOf(r.channel) && !AtRail(r.reading) && !AtRail(channel.last);
  if (channel.jumpCycle != 0) {
    bool back = big && move * channel.jumpSign < 0;
    if (back) {
      channel.jumps.Hold(channel.jumpCycle, channel.jumpSeen);
      unsigned out = channel.jumpSize < kNoiseBins ? channel.jumpSize : kNoiseBins;
      --channel.moves[out];
      ++channel.faultMoves[out];
    } else {
      ++channel.steps;
    }
    channel.jumpCycle = 0;
    if (back) return true;
  }
  if (!big) return false;
  channel.jumpCycle = counts_.cycles;
  channel.jumpSign = move;
  channel.jumpSize = size;
  channel.jumpSeen = counts_.cycleSeen;
  return false;
}

void Tally::AddMove(TableTally& table, ChannelTally& channel, const Reading& r,
                    std::uint32_t cycle) {
  if (channel.seen && cycle == channel.lastCycle + 1 && r.range == channel.lastRange) {
    unsigned size = Distance(r.reading, channel.last);
    ++table.moves[size];
    int move = static_cast<int>(r.reading) - static_cast<int>(channel.last);
    if (move != 0) {
      if (channel.lastMove != 0) {
        ++channel.followed;
        if ((move > 0) != (channel.lastMove > 0)) ++channel.turned;
      }
      channel.lastMove = move;
    }
    // The cycles of a fault are kept apart from the noise: a glitch's moves, and a jump to
    // or from a rail (full scale or zero that comes and goes, judged as such).
    bool glitch = AddJump(channel, r, size, move);
    bool railJump = AtRail(r.reading) != AtRail(channel.last) && size > JumpOf(r.channel);
    unsigned bin = size < kNoiseBins ? size : kNoiseBins;
    ++(glitch || railJump ? channel.faultMoves : channel.moves)[bin];
  } else {
    channel.jumpCycle = 0;  // a range changed or a cycle missed: nothing to come back to
    channel.lastMove = 0;
  }
  channel.last = r.reading;
  channel.lastCycle = cycle;
  channel.lastRange = r.range;
}

void Tally::AddCounts(ChannelTally& channel, const Reading& r) {
  auto reading = static_cast<std::uint16_t>(r.reading);
  if (!channel.seen || reading < channel.lowestCount) channel.lowestCount = reading;
  if (!channel.seen || reading > channel.highestCount) channel.highestCount = reading;
  channel.anyBits = static_cast<std::uint16_t>(channel.anyBits | reading);
  if (!channel.seen) channel.trend.range = r.range;
  if (r.range != channel.trend.range) return;
  Trend& t = channel.trend;
  double at = counts_.cycles, x = reading;
  t.n += 1;
  t.t += at;
  t.tt += at * at;
  t.x += x;
  t.xt += x * at;
  t.xx += x * x;
}

void Tally::AddVolts(ChannelTally& channel, const Reading& r) {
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
  counts_.rangesSeen = static_cast<std::uint16_t>(counts_.rangesSeen | 1u << r.range);
  if (!channel.seen || volts < channel.lowest) channel.lowest = volts;
  if (!channel.seen || volts > channel.highest) channel.highest = volts;
  const Window& w = limits_.WindowOf(r.range, r.channel);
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

// Whether the cycle's readings in the table of `highFirst` would have moved `line` off
// `value`: a line of the low four bits always, one of the reading where they span it.
bool Tally::CycleCrosses(int line, int value, bool highFirst) const {
  int bit = WordBit(line / 8, line % 8, highFirst) - 4;
  int t = static_cast<int>(highFirst ? ByteOrder::kHighFirst : ByteOrder::kManual);
  if (bit < 0 || !counts_.cycleRead[t]) return true;
  return Spans(counts_.cycleLow[t], counts_.cycleHigh[t], bit, value);
}

// What the bytes of the cycle under way say of each data line, into `one` and `zero`.
void Tally::JudgeCycle(Held one[2][kLines], Held zero[2][kLines]) const {
  for (int line = 0; line < kLines; ++line) {
    int reg = line / 8, bit = line % 8;
    for (int highFirst = 0; highFirst < 2; ++highFirst) {
      if (StuckAtOne(counts_.cycleBus, reg, bit) && CycleCrosses(line, 1, highFirst != 0))
        one[highFirst][line].Hold(counts_.cycles, counts_.cycleSeen);
      if (StuckAtZero(counts_.cycleBus, reg, bit, highFirst != 0) &&
          CycleCrosses(line, 0, highFirst != 0))
        zero[highFirst][line].Hold(counts_.cycles, counts_.cycleSeen);
    }
  }
}

void Tally::BeginCycle(const Moment& when) {
  if (counts_.readings > 0) JudgeCycle(counts_.stuckOne, counts_.stuckZero);
  ++counts_.cycles;
  counts_.cycleBus = Bus{};
  for (bool& read : counts_.cycleRead) read = false;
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
  AddCounts(channel, r);
  AddVolts(channel, r);
  channel.seen = true;
  ++table.words;
  if ((r.word & kNibble) != 0) ++table.nibbleSet;
  counts_.bus.Add(r.first, r.second);
  counts_.cycleBus.Add(r.first, r.second);
  int t = static_cast<int>(r.order);
  auto reading = static_cast<std::uint16_t>(r.reading);
  if (!counts_.cycleRead[t] || reading < counts_.cycleLow[t]) counts_.cycleLow[t] = reading;
  if (!counts_.cycleRead[t] || reading > counts_.cycleHigh[t]) counts_.cycleHigh[t] = reading;
  counts_.cycleRead[t] = true;
  counts_.lastCycle = cycle;
  counts_.lastSeen = when;
  counts_.base = static_cast<std::uint16_t>(r.base);
  ++counts_.readings;
}

void Tally::Name(const char* name) {
  std::snprintf(label_, sizeof label_, "%s", name != nullptr ? name : "");
}

Held Tally::StuckHeld(int line, int value, bool highFirst) const {
  Held one[2][kLines], zero[2][kLines];
  for (int h = 0; h < 2; ++h)
    for (int l = 0; l < kLines; ++l) {
      one[h][l] = counts_.stuckOne[h][l];
      zero[h][l] = counts_.stuckZero[h][l];
    }
  if (counts_.readings > 0) JudgeCycle(one, zero);
  return value != 0 ? one[highFirst ? 1 : 0][line] : zero[highFirst ? 1 : 0][line];
}

}  // namespace kestrawl::verdict
