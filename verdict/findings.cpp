#include "verdict/findings.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "verdict/modes.hpp"

namespace kestrawl::verdict {

namespace {

using enum ByteOrder;
const TableTally& TableOf(const Tally& t, ByteOrder order) {
  return t.Tallied().tables[static_cast<int>(order)];
}

// --- the byte order --------------------------------------------------------------------

TableFigures FiguresOf(const TableTally& t) {
  TableFigures f;
  f.words = t.words;
  f.nibbleSet = t.nibbleSet;
  for (std::uint32_t moves : t.moves) f.comparisons += moves;
  for (int size = 1; size < kCodes; ++size) f.moves += t.moves[size];
  std::uint32_t half = (f.moves + 1) / 2, count = 0;
  for (int size = 1; size < kCodes && f.moves > 0; ++size) {
    count += t.moves[size];
    if (count >= half) {
      f.median = static_cast<unsigned>(size);
      break;
    }
  }
  return f;
}

Order ByNibble(const Findings& f) {
  bool manual = f.tables[static_cast<int>(kManual)].NibbleZero();
  bool highFirst = f.tables[static_cast<int>(kHighFirst)].NibbleZero();
  if (manual == highFirst) return Order::kUndecided;
  return manual ? Order::kManual : Order::kHighFirst;
}

bool Quiet(const TableFigures& t) {
  return t.moves > 0 && t.median <= kQuietMove;
}
bool Jumpy(const TableFigures& t) {
  return t.moves > 0 && t.median >= kJumpyMove;
}

Order ByNoise(const Findings& f) {
  const TableFigures& manual = f.tables[static_cast<int>(kManual)];
  const TableFigures& highFirst = f.tables[static_cast<int>(kHighFirst)];
  if (Quiet(manual) && Jumpy(highFirst)) return Order::kManual;
  if (Quiet(highFirst) && Jumpy(manual)) return Order::kHighFirst;
  return Order::kUndecided;
}

Order Decide(Order nibble, Order noise) {
  if (nibble == Order::kUndecided) return noise;
  if (noise == Order::kUndecided || noise == nibble) return nibble;
  return Order::kUndecided;
}

// --- each channel's figures ------------------------------------------------------------

// The median of a channel's moves from cycle to cycle, no move counted as a move of 0.
std::uint16_t MedianMove(const std::uint32_t (&moves)[kNoiseBins + 1], std::uint32_t& compared) {
  compared = 0;
  for (std::uint32_t each : moves) compared += each;
  std::uint32_t half = (compared + 1) / 2, count = 0;
  for (int size = 0; size <= kNoiseBins && compared > 0; ++size) {
    count += moves[size];
    if (count >= half) return static_cast<std::uint16_t>(size);
  }
  return 0;
}

// The verdict's noise, one definition wherever it is shown: the median move with the moves
// of a fault left out (a glitch's, a jump to or from a rail), which are judged as such.
// Where what is left is above the limit, those moves were the noise's own; where it is too
// few to judge, they cannot be told from it: the median is then of every move. `moves` gets the
// moves it is the median of.
std::uint16_t NoiseOf(const ChannelTally& c, unsigned limit, std::uint32_t (&moves)[kNoiseBins + 1],
                      std::uint32_t& compared) {
  std::copy(std::begin(c.moves), std::end(c.moves), std::begin(moves));
  std::uint16_t median = MedianMove(moves, compared);
  if (compared >= kLeastMoves && median <= limit) return median;
  for (int size = 0; size <= kNoiseBins; ++size) moves[size] += c.faultMoves[size];
  return MedianMove(moves, compared);
}

void PutFigures(const Tally& t, Findings& f) {
  const Limits& limits = t.LimitsInForce();
  for (int ch = 0; ch < kChannels; ++ch) {
    const ChannelTally& c = TableOf(t, f.Plausible()).channels[ch];
    ChannelFigures& g = f.channels[ch];
    g.seen = c.seen;
    g.limit = limits.noise[ch];
    std::uint32_t moves[kNoiseBins + 1];
    g.noise = NoiseOf(c, g.limit, moves, g.compared);
    g.jump = t.JumpOf(ch);
    // The window the channel fell outside of, on the first range it did; else the first
    // range's.
    g.window = limits.WindowOf(f.rangeShown, ch);
    for (int r = 0; r < kRangeCount; ++r) {
      const Window& w = limits.WindowOf(r, ch);
      const RangeTally& on = c.ranges[r];
      if (on.readings > 0 && w.set && (on.lowest < w.low || on.highest > w.high)) {
        g.window = w;
        break;
      }
    }
    g.outside = c.outsideReadings;
    g.lowest = c.lowest;
    g.highest = c.highest;
    std::uint32_t readings = 0;
    for (const RangeTally& on : c.ranges) readings += on.readings;
    g.mean = readings > 0 ? c.sumVolts / readings : 0;
    for (int size = g.limit + 1; size <= kNoiseBins; ++size) g.above += moves[size];
    g.judged = g.compared >= kLeastMoves;
    g.steps = c.steps;
    g.lowestCount = c.lowestCount;
    g.highestCount = c.highestCount;
  }
}

// The chance that `above` or more of `n` moves are above the limit when the true median
// move is at it: each move above with a chance of a half at most. Summed whole for a
// short run, by the normal curve for a long one.
double ChanceOfMoves(std::uint32_t above, std::uint32_t n) {
  if (above == 0) return 1;
  if (n > 400) {
    double z = (above - 0.5 - n / 2.0) / (std::sqrt(static_cast<double>(n)) / 2);
    return 0.5 * std::erfc(z / std::sqrt(2.0));
  }
  double chance = 0;
  for (std::uint32_t i = above; i <= n; ++i)
    chance += std::exp(std::lgamma(n + 1.0) - std::lgamma(i + 1.0) - std::lgamma(n - i + 1.0) -
                       n * std::log(2.0));
  return chance;
}

// --- channels --------------------------------------------------------------------------

using ChannelTest = bool (*)(const ChannelTally&);

bool Seen(const ChannelTally&) {
  return true;
}
bool Full(const ChannelTally& c) {
  return c.alwaysFull;
}
bool Zero(const ChannelTally& c) {
  return c.alwaysZero;
}
bool Tagged(const ChannelTally& c) {
  return c.tagged;
}

// The channels read in `table` that pass `test`, one bit each.
std::uint64_t ChannelsOf(const Tally& t, ByteOrder table, ChannelTest test) {
  std::uint64_t channels = 0;
  for (int ch = 0; ch < kChannels; ++ch) {
    const ChannelTally& c = TableOf(t, table).channels[ch];
    if (c.seen && test(c)) channels |= std::uint64_t{1} << ch;
  }
  return channels;
}

// Every channel read carries its number in the low bits, and some number is not zero.
bool TableTagged(const Tally& t, ByteOrder table) {
  bool some = false;
  for (int ch = 0; ch < kChannels; ++ch) {
    const ChannelTally& c = TableOf(t, table).channels[ch];
    if (!c.seen) continue;
    if (!c.tagged) return false;
    some = some || (ch & kNibble) != 0;
  }
  return some;
}

// --- the list --------------------------------------------------------------------------

void Put(Findings& f, const Finding& finding) {
  if (f.count < kMostFindings) f.list[f.count++] = finding;
}

// Every cycle of the run, for a finding that held in all of them.
Held EveryCycle(const Tally& t, const Findings& f) {
  return Held{.cycles = f.cycles,
              .first = f.cycles > 0 ? 1u : 0u,
              .last = f.cycles,
              .firstSeen = f.firstSeen,
              .lastSeen = t.Tallied().cycleSeen};
}

// What the stuck lines bring with them.
struct Brought {
  bool full = false;  // a line of the reading's twelve bits stuck at 1
  bool zero = false;
  bool nibble = false;  // a line of the low four bits stuck at 1
  // A line of the reading's bits stuck in some cycle or all: a reading that crosses it
  // moves by its step, so noise and jumps may be its doing.
  bool moves = false;
};

Finding StuckLine(const Tally& t, const Findings& f, int line, int value, const Held& held) {
  return Finding{.kind = Kind::kStuckLine,
                 .channels = ChannelsOf(t, f.Plausible(), Seen),
                 .table = f.Plausible(),
                 .line = static_cast<std::uint8_t>(line),
                 .value = static_cast<std::uint8_t>(value),
                 .held = held,
                 .intermittent = held.cycles < f.cycles};
}

// A line stuck in some cycles only: at 1, else at 0. False when it never was.
bool PutIntermittentLine(const Tally& t, Findings& f, int line, bool inReading, Brought& brought) {
  bool highFirst = f.order == Order::kHighFirst;
  constexpr int kValues[] = {1, 0};
  for (int value : kValues) {
    Held held = t.StuckHeld(line, value, highFirst);
    if (held.cycles == 0) continue;
    Put(f, StuckLine(t, f, line, value, held));
    brought.moves = brought.moves || inReading;
    return true;
  }
  return false;
}

// Whether the readings of `table` (every channel's, lowest to highest) take in a value whose
// bit `bit` is not `value`: whether the inputs would have moved a line stuck at `value`.
bool Spans(const Tally& t, ByteOrder table, int bit, int value) {
  bool any = false;
  unsigned low = 0, high = 0;
  for (const ChannelTally& c : TableOf(t, table).channels) {
    if (!c.seen) continue;
    low = any ? std::min<unsigned>(low, c.lowestCount) : c.lowestCount;
    high = any ? std::max<unsigned>(high, c.highestCount) : c.highestCount;
    any = true;
  }
  if (!any) return false;
  unsigned other = (low >> bit & 1) != static_cast<unsigned>(value)
                       ? low
                       : (value != 0 ? ((low >> bit) + 1) << bit : ((low >> bit) | 1) << bit);
  return other <= high;
}

Brought PutStuckLines(const Tally& t, Findings& f) {
  Brought brought;
  bool highFirst = f.order == Order::kHighFirst;
  const Bus& bus = t.Tallied().bus;
  for (int reg = 0; reg < kRegisters; ++reg)
    for (int bit = 0; bit < 8; ++bit) {
      int line = reg * 8 + bit;
      // A line of the reading's twelve bits stuck at a rail's value may be all that puts
      // a channel at that rail; one of the low four bits spoils what they say of the order.
      bool inReading = WordBit(reg, bit, highFirst) >= 4;
      bool one = StuckAtOne(bus, reg, bit), zero = StuckAtZero(bus, reg, bit, highFirst);
      if (!one && !zero) {
        PutIntermittentLine(t, f, line, inReading, brought);
        continue;
      }
      int value = one ? 1 : 0;
      // A line of the reading that every reading lies on one side of: the inputs never
      // asked it to move, so it is said as a note with the input that would tell.
      if (inReading && !Spans(t, f.Plausible(), WordBit(reg, bit, highFirst) - 4, value)) {
        Finding note = StuckLine(t, f, line, value, EveryCycle(t, f));
        note.kind = Kind::kUnmovedLine;
        note.note = true;
        Put(f, note);
        // Should the line be stuck after all, what it would bring is said under it.
        brought.full = brought.full || one;
        brought.zero = brought.zero || zero;
        brought.moves = true;
        continue;
      }
      Put(f, StuckLine(t, f, line, value, EveryCycle(t, f)));
      brought.full = brought.full || (one && inReading);
      brought.zero = brought.zero || (zero && inReading);
      brought.nibble = brought.nibble || (one && !inReading);
      brought.moves = brought.moves || inReading;
    }
  brought.nibble = brought.nibble && f.nibble == Order::kUndecided;
  return brought;
}

void PutInputs(const Tally& t, Findings& f, Kind kind, ChannelTest test, bool brought) {
  std::uint64_t channels = ChannelsOf(t, f.Plausible(), test);
  if (channels == 0) return;
  Put(f, Finding{.kind = kind,
                 .channels = channels,
                 .table = f.Plausible(),
                 .consequence = brought,
                 .held = EveryCycle(t, f)});
}

// The cycles a channel held in, for a finding that comes and goes: none for a channel
// that held on every cycle, whose finding is of its own.
using HeldOf = Held (*)(const ChannelTally&);
// A channel at a rail on some ranges only, on each of them on every reading, and beyond
// that range's end on a wider one: an input beyond the narrower ranges, not an open one.
bool BeyondRange(const ChannelTally& c, bool full) {
  bool railed = false;
  for (int r = 0; r < kRangeCount; ++r) {
    const RangeTally& on = c.ranges[r];
    std::uint32_t rail = full ? on.full : on.zero;
    if (rail == 0) continue;
    if (rail != on.readings) return false;
    const RangeSpan& narrow = *SpanOf(static_cast<uint>(r));
    bool beyond = false;
    for (const RangeTally& wide : c.ranges)
      if (wide.readings > 0 && (full ? wide.full : wide.zero) == 0)
        beyond = beyond || (full ? wide.highest >= narrow.high : wide.lowest <= narrow.low);
    if (!beyond) return false;
    railed = true;
  }
  return railed;
}

Held FullHeld(const ChannelTally& c) {
  return c.alwaysFull || BeyondRange(c, true) ? Held{} : c.full;
}
Held ZeroHeld(const ChannelTally& c) {
  return c.alwaysZero || BeyondRange(c, false) ? Held{} : c.zero;
}
Held JumpHeld(const ChannelTally& c) {
  return c.jumps;
}

// The channels of `candidates` that held in some cycles, those alike in their cycles as
// one finding.
void PutIntermittent(const Tally& t, Findings& f, Kind kind, HeldOf heldOf,
                     std::uint64_t candidates, bool brought) {
  const TableTally& table = TableOf(t, f.Plausible());
  std::uint64_t left = 0;
  for (int ch = 0; ch < kChannels; ++ch)
    if ((candidates >> ch & 1) != 0 && table.channels[ch].seen &&
        heldOf(table.channels[ch]).cycles > 0)
      left |= std::uint64_t{1} << ch;
  while (left != 0) {
    int first = __builtin_ctzll(left);
    Held held = heldOf(table.channels[first]);
    std::uint64_t alike = 0;
    for (int ch = first; ch < kChannels; ++ch)
      if ((left >> ch & 1) != 0 && heldOf(table.channels[ch]) == held)
        alike |= std::uint64_t{1} << ch;
    left &= ~alike;
    Put(f, Finding{.kind = kind,
                   .channels = alike,
                   .table = f.Plausible(),
                   .consequence = brought,
                   .held = held,
                   .intermittent = true});
  }
}

constexpr std::uint64_t kEveryChannel = (std::uint64_t{1} << kChannels) - 1;

// Channels whose median move is above their limit beyond chance: enough moves to judge,
// and more of them above the limit than a median within it gives but once in
// 1 / kNoiseChance. Moves that keep their direction are a ramp or a sweep, not noise: a
// noisy reading's moves turn back about two times in three, a ramp's hardly ever, so a
// channel whose moves turn back less than one time in three is a signal that moves. A
// channel at a rail on every cycle is said as such.
std::uint64_t Noisy(const Tally& t, const Findings& f) {
  std::uint64_t noisy = 0;
  const TableTally& table = TableOf(t, f.Plausible());
  for (int ch = 0; ch < kChannels; ++ch) {
    const ChannelFigures& g = f.channels[ch];
    const ChannelTally& c = table.channels[ch];
    bool turns = 3 * c.turned >= c.followed;
    if (g.judged && g.noise > g.limit && turns && !c.alwaysFull && !c.alwaysZero &&
        ChanceOfMoves(g.above, g.compared) < kNoiseChance)
      noisy |= std::uint64_t{1} << ch;
  }
  return noisy;
}

void PutNoise(const Tally& t, Findings& f, std::uint64_t noisy, bool brought) {
  if (noisy == 0) return;
  Put(f, Finding{.kind = Kind::kNoisy,
                 .channels = noisy,
                 .table = f.Plausible(),
                 .consequence = brought,
                 .held = EveryCycle(t, f)});
}

void PutOutside(const Tally& t, Findings& f) {
  const TableTally& table = TableOf(t, f.Plausible());
  for (int ch = 0; ch < kChannels; ++ch) {
    const Held& held = table.channels[ch].outside;
    if (held.cycles == 0) continue;
    Put(f, Finding{.kind = Kind::kOutside,
                   .channels = std::uint64_t{1} << ch,
                   .table = f.Plausible(),
                   .held = held,
                   .intermittent = held.cycles < f.cycles});
  }
}

void PutTags(const Tally& t, Findings& f) {
  for (const ByteOrderName& table : kByteOrderNames)
    if (TableTagged(t, table.order))
      Put(f, Finding{.kind = Kind::kTag,
                     .channels = ChannelsOf(t, table.order, Tagged),
                     .table = table.order,
                     .held = EveryCycle(t, f)});
}

void PutChannels(const Tally& t, Findings& f, const Brought& brought) {
  PutInputs(t, f, Kind::kFullScale, Full, brought.full);
  PutInputs(t, f, Kind::kZero, Zero, brought.zero);
  // A noisy channel's jumps, and the rails its noise reaches now and then, are its noise;
  // so are those of a channel whose median move is above its limit, though too few moves
  // to call it noisy.
  std::uint64_t noisy = Noisy(t, f), loud = noisy;
  for (int ch = 0; ch < kChannels; ++ch)
    if (f.channels[ch].compared > 0 && f.channels[ch].noise > f.channels[ch].limit)
      loud |= std::uint64_t{1} << ch;
  PutIntermittent(t, f, Kind::kFullScale, FullHeld, kEveryChannel & ~loud, brought.full);
  PutIntermittent(t, f, Kind::kZero, ZeroHeld, kEveryChannel & ~loud, brought.zero);
  PutIntermittent(t, f, Kind::kJumps, JumpHeld, kEveryChannel & ~loud, brought.moves);
  PutNoise(t, f, noisy, brought.moves);
  PutOutside(t, f);
}

void PutFinding(Findings& f, const Finding& finding) {
  Put(f, finding);
}

// What the answer rests on.
unsigned CheckedOf(const Findings& f) {
  unsigned checked = 0;
  bool windows = true, judged = true, any = false;
  for (const ChannelFigures& c : f.channels) {
    if (!c.seen) continue;
    any = true;
    windows = windows && c.window.set;
    judged = judged && c.judged;
  }
  if (any && windows) checked |= kCheckedValues | kCheckedSelection;
  if (any && judged) checked |= kCheckedNoise;
  if (std::popcount(static_cast<unsigned>(f.ranges)) > 1) checked |= kCheckedRanges;
  return checked;
}

}  // namespace

int Findings::Faults() const {
  int faults = 0;
  for (int i = 0; i < count; ++i) faults += list[i].consequence || list[i].note ? 0 : 1;
  return faults;
}

Answer Findings::Answered() const {
  if (readings == 0) return Answer::kUnread;
  bool setting = order == Order::kHighFirst;
  for (int i = 0; i < count; ++i) {
    if (list[i].consequence || list[i].note) continue;
    if (list[i].kind != Kind::kTag) return Answer::kFault;
    setting = true;
  }
  if (order == Order::kUndecided) return Answer::kUndecided;
  if (setting) return Answer::kSetting;
  constexpr unsigned kPassed = kCheckedValues | kCheckedNoise;
  return (checked & kPassed) == kPassed ? Answer::kPass : Answer::kNoFaultFound;
}

ByteOrder Findings::Plausible() const {
  return order == Order::kHighFirst ? kHighFirst : kManual;
}

Findings Find(const Tally& t) {
  Findings f;
  const Counts& counts = t.Tallied();
  f.readings = counts.readings;
  f.cycles = counts.cycles;
  f.base = counts.base;
  f.firstSeen = counts.firstSeen;
  f.lastSeen = counts.lastSeen;
  f.usualNoise = t.LimitsInForce().usualNoise;
  std::snprintf(f.windowsFile, sizeof f.windowsFile, "%s", t.LimitsInForce().windowsFile);
  f.windowsDigest = t.LimitsInForce().windowsDigest;
  std::snprintf(f.label, sizeof f.label, "%s", t.Label());
  if (f.readings == 0) return f;
  if (Empty(counts.bus)) {
    Put(f, Finding{.kind = Kind::kEmptyBus, .held = EveryCycle(t, f)});
    return f;
  }
  for (const ByteOrderName& table : kByteOrderNames)
    f.tables[static_cast<int>(table.order)] = FiguresOf(TableOf(t, table.order));
  f.nibble = ByNibble(f);
  f.noise = ByNoise(f);
  f.order = Decide(f.nibble, f.noise);
  f.ranges = t.Tallied().rangesSeen;
  f.rangeShown = static_cast<std::uint8_t>(f.ranges != 0 ? std::countr_zero(f.ranges) : 0);
  PutFigures(t, f);
  f.checked = CheckedOf(f);
  Brought brought = PutStuckLines(t, f);
  PutChannels(t, f, brought);
  PutModes(t, f, TableOf(t, f.Plausible()), PutFinding);
  if (brought.nibble)
    Put(f, Finding{.kind = Kind::kNibbleSpoilt, .consequence = true, .held = EveryCycle(t, f)});
  PutTags(t, f);
  return f;
}

bool Names(const Finding& finding, int channel) {
  return channel >= 0 && channel < kChannels && (finding.channels >> channel & 1) != 0;
}

}  // namespace kestrawl::verdict
