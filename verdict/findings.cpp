#include "verdict/findings.hpp"

#include <cstdio>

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
std::uint16_t MedianMove(const ChannelTally& c, std::uint32_t& compared) {
  compared = 0;
  for (std::uint32_t moves : c.moves) compared += moves;
  std::uint32_t half = (compared + 1) / 2, count = 0;
  for (int size = 0; size <= kNoiseBins && compared > 0; ++size) {
    count += c.moves[size];
    if (count >= half) return static_cast<std::uint16_t>(size);
  }
  return 0;
}

void PutFigures(const Tally& t, Findings& f) {
  const Limits& limits = t.LimitsInForce();
  for (int ch = 0; ch < kChannels; ++ch) {
    const ChannelTally& c = TableOf(t, f.Plausible()).channels[ch];
    ChannelFigures& g = f.channels[ch];
    g.seen = c.seen;
    g.noise = MedianMove(c, g.compared);
    g.limit = limits.noise[ch];
    g.jump = t.JumpOf(ch);
    g.window = limits.windows[ch];
    g.outside = c.outsideReadings;
    g.lowest = c.lowest;
    g.highest = c.highest;
  }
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
      Put(f, StuckLine(t, f, line, one ? 1 : 0, EveryCycle(t, f)));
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
Held FullHeld(const ChannelTally& c) {
  return c.alwaysFull ? Held{} : c.full;
}
Held ZeroHeld(const ChannelTally& c) {
  return c.alwaysZero ? Held{} : c.zero;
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

// Channels whose median move is above their limit; a channel at a rail on every cycle
// is said as such.
std::uint64_t Noisy(const Tally& t, const Findings& f) {
  std::uint64_t noisy = 0;
  const TableTally& table = TableOf(t, f.Plausible());
  for (int ch = 0; ch < kChannels; ++ch) {
    const ChannelFigures& g = f.channels[ch];
    const ChannelTally& c = table.channels[ch];
    if (g.compared > 0 && g.noise > g.limit && !c.alwaysFull && !c.alwaysZero)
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
  // A noisy channel's jumps, and the rails its noise reaches now and then, are its noise.
  std::uint64_t noisy = Noisy(t, f);
  std::uint64_t quiet = kEveryChannel & ~noisy;
  PutIntermittent(t, f, Kind::kFullScale, FullHeld, quiet, brought.full);
  PutIntermittent(t, f, Kind::kZero, ZeroHeld, quiet, brought.zero);
  PutIntermittent(t, f, Kind::kJumps, JumpHeld, quiet, brought.moves);
  PutNoise(t, f, noisy, brought.moves);
  PutOutside(t, f);
}

}  // namespace

int Findings::Faults() const {
  int faults = 0;
  for (int i = 0; i < count; ++i) faults += list[i].consequence ? 0 : 1;
  return faults;
}

Answer Findings::Answered() const {
  bool setting = order == Order::kHighFirst;
  for (int i = 0; i < count; ++i) {
    if (list[i].consequence) continue;
    if (list[i].kind != Kind::kTag) return Answer::kFault;
    setting = true;
  }
  if (readings == 0 || order == Order::kUndecided) return Answer::kUndecided;
  return setting ? Answer::kSetting : Answer::kSound;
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
  PutFigures(t, f);
  Brought brought = PutStuckLines(t, f);
  PutChannels(t, f, brought);
  if (brought.nibble)
    Put(f, Finding{.kind = Kind::kNibbleSpoilt, .consequence = true, .held = EveryCycle(t, f)});
  PutTags(t, f);
  return f;
}

bool Names(const Finding& finding, int channel) {
  return channel >= 0 && channel < kChannels && (finding.channels >> channel & 1) != 0;
}

}  // namespace kestrawl::verdict
