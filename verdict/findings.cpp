#include "verdict/findings.hpp"

#include <cstdio>

namespace kestrawl::verdict {

namespace {

using enum ByteOrder;
const TableTally& TableOf(ByteOrder order) {
  return Tallied().tables[static_cast<int>(order)];
}

// --- the byte order --------------------------------------------------------------------

TableFigures FiguresOf(ByteOrder order) {
  const TableTally& t = TableOf(order);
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

void PutFigures(Findings& f) {
  const Limits& limits = LimitsInForce();
  for (int ch = 0; ch < kChannels; ++ch) {
    const ChannelTally& c = TableOf(f.Plausible()).channels[ch];
    ChannelFigures& g = f.channels[ch];
    g.seen = c.seen;
    g.noise = MedianMove(c, g.compared);
    g.limit = limits.noise[ch];
    g.jump = JumpOf(ch);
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
std::uint64_t ChannelsOf(ByteOrder table, ChannelTest test) {
  std::uint64_t channels = 0;
  for (int ch = 0; ch < kChannels; ++ch) {
    const ChannelTally& c = TableOf(table).channels[ch];
    if (c.seen && test(c)) channels |= std::uint64_t{1} << ch;
  }
  return channels;
}

// Every channel read carries its number in the low bits, and some number is not zero.
bool TableTagged(ByteOrder table) {
  bool some = false;
  for (int ch = 0; ch < kChannels; ++ch) {
    const ChannelTally& c = TableOf(table).channels[ch];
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
Held EveryCycle(const Findings& f) {
  return Held{.cycles = f.cycles,
              .first = f.cycles > 0 ? 1u : 0u,
              .last = f.cycles,
              .firstSeen = f.firstSeen,
              .lastSeen = Tallied().cycleSeen};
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

Finding StuckLine(const Findings& f, int line, int value, const Held& held) {
  return Finding{.kind = Kind::kStuckLine,
                 .channels = ChannelsOf(f.Plausible(), Seen),
                 .table = f.Plausible(),
                 .line = static_cast<std::uint8_t>(line),
                 .value = static_cast<std::uint8_t>(value),
                 .held = held,
                 .intermittent = held.cycles < f.cycles};
}

// A line stuck in some cycles only: at 1, else at 0. False when it never was.
bool PutIntermittentLine(Findings& f, int line, bool inReading, Brought& brought) {
  bool highFirst = f.order == Order::kHighFirst;
  constexpr int kValues[] = {1, 0};
  for (int value : kValues) {
    Held held = StuckHeld(line, value, highFirst);
    if (held.cycles == 0) continue;
    Put(f, StuckLine(f, line, value, held));
    brought.moves = brought.moves || inReading;
    return true;
  }
  return false;
}

Brought PutStuckLines(Findings& f) {
  Brought brought;
  bool highFirst = f.order == Order::kHighFirst;
  const Bus& bus = Tallied().bus;
  for (int reg = 0; reg < kRegisters; ++reg)
    for (int bit = 0; bit < 8; ++bit) {
      int line = reg * 8 + bit;
      // A line of the reading's twelve bits stuck at a rail's value may be all that puts
      // a channel at that rail; one of the low four bits spoils what they say of the order.
      bool inReading = WordBit(reg, bit, highFirst) >= 4;
      bool one = StuckAtOne(bus, reg, bit), zero = StuckAtZero(bus, reg, bit, highFirst);
      if (!one && !zero) {
        PutIntermittentLine(f, line, inReading, brought);
        continue;
      }
      Put(f, StuckLine(f, line, one ? 1 : 0, EveryCycle(f)));
      brought.full = brought.full || (one && inReading);
      brought.zero = brought.zero || (zero && inReading);
      brought.nibble = brought.nibble || (one && !inReading);
      brought.moves = brought.moves || inReading;
    }
  brought.nibble = brought.nibble && f.nibble == Order::kUndecided;
  return brought;
}

void PutInputs(Findings& f, Kind kind, ChannelTest test, bool brought) {
  std::uint64_t channels = ChannelsOf(f.Plausible(), test);
  if (channels == 0) return;
  Put(f, Finding{.kind = kind,
                 .channels = channels,
                 .table = f.Plausible(),
                 .consequence = brought,
                 .held = EveryCycle(f)});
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
void PutIntermittent(Findings& f, Kind kind, HeldOf heldOf, std::uint64_t candidates,
                     bool brought) {
  const TableTally& table = TableOf(f.Plausible());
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
std::uint64_t Noisy(const Findings& f) {
  std::uint64_t noisy = 0;
  const TableTally& table = TableOf(f.Plausible());
  for (int ch = 0; ch < kChannels; ++ch) {
    const ChannelFigures& g = f.channels[ch];
    const ChannelTally& c = table.channels[ch];
    if (g.compared > 0 && g.noise > g.limit && !c.alwaysFull && !c.alwaysZero)
      noisy |= std::uint64_t{1} << ch;
  }
  return noisy;
}

void PutNoise(Findings& f, std::uint64_t noisy, bool brought) {
  if (noisy == 0) return;
  Put(f, Finding{.kind = Kind::kNoisy,
                 .channels = noisy,
                 .table = f.Plausible(),
                 .consequence = brought,
                 .held = EveryCycle(f)});
}

void PutOutside(Findings& f) {
  const TableTally& table = TableOf(f.Plausible());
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

void PutTags(Findings& f) {
  for (const ByteOrderName& table : kByteOrderNames)
    if (TableTagged(table.order))
      Put(f, Finding{.kind = Kind::kTag,
                     .channels = ChannelsOf(table.order, Tagged),
                     .table = table.order,
                     .held = EveryCycle(f)});
}

void PutChannels(Findings& f, const Brought& brought) {
  PutInputs(f, Kind::kFullScale, Full, brought.full);
  PutInputs(f, Kind::kZero, Zero, brought.zero);
  // A noisy channel's jumps, and the rails its noise reaches now and then, are its noise.
  std::uint64_t noisy = Noisy(f);
  PutIntermittent(f, Kind::kFullScale, FullHeld, kEveryChannel & ~noisy, brought.full);
  PutIntermittent(f, Kind::kZero, ZeroHeld, kEveryChannel & ~noisy, brought.zero);
  PutIntermittent(f, Kind::kJumps, JumpHeld, kEveryChannel & ~noisy, brought.moves);
  PutNoise(f, noisy, brought.moves);
  PutOutside(f);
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

Findings Find() {
  Findings f;
  f.readings = Tallied().readings;
  f.cycles = Tallied().cycles;
  f.base = Tallied().base;
  f.firstSeen = Tallied().firstSeen;
  f.lastSeen = Tallied().lastSeen;
  std::snprintf(f.label, sizeof f.label, "%s", Label());
  if (f.readings == 0) return f;
  if (Empty(Tallied().bus)) {
    Put(f, Finding{.kind = Kind::kEmptyBus, .held = EveryCycle(f)});
    return f;
  }
  for (const ByteOrderName& table : kByteOrderNames)
    f.tables[static_cast<int>(table.order)] = FiguresOf(table.order);
  f.nibble = ByNibble(f);
  f.noise = ByNoise(f);
  f.order = Decide(f.nibble, f.noise);
  PutFigures(f);
  Brought brought = PutStuckLines(f);
  PutChannels(f, brought);
  if (brought.nibble)
    Put(f, Finding{.kind = Kind::kNibbleSpoilt, .consequence = true, .held = EveryCycle(f)});
  PutTags(f);
  return f;
}

bool Names(const Finding& finding, int channel) {
  return channel >= 0 && channel < kChannels && (finding.channels >> channel & 1) != 0;
}

}  // namespace kestrawl::verdict
