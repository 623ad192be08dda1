#include "analysis/findings.hpp"

#include <cstdio>

namespace kestrawl::verdict {

namespace {

using enum ByteOrder;
// A right order's reading moves by the input's noise, a count or a few, from one cycle to
// the next; a wrong order's by a step of its low nibble's bits, 256 counts or more. A
// median between the two decides nothing.
constexpr unsigned kQuietMove = 15;
constexpr unsigned kJumpyMove = 64;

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

// --- the bytes on the bus --------------------------------------------------------------

bool EmptyBus() {
  return Tallied().allOnes[0] == 0xFF && Tallied().allOnes[1] == 0xFF;
}

// Where a data line's bit stands in the word of the plausible order (the manual's when
// none is).
int WordBit(int reg, int bit, Order order) {
  bool low = (reg == 0) == (order != Order::kHighFirst);
  return low ? bit : bit + 8;
}

bool AlwaysZero(int reg, int bit) {
  return (Tallied().anyOnes[reg] >> bit & 1) == 0;
}
bool AlwaysOne(int reg, int bit) {
  return (Tallied().allOnes[reg] >> bit & 1) != 0;
}
bool Varies(int reg, int bit) {
  return !AlwaysZero(reg, bit) && !AlwaysOne(reg, bit);
}

// A word's low four bits all zero are a left-justified code's, not four broken lines.
bool ExpectedZero(int reg, int bit, Order order) {
  if (WordBit(reg, bit, order) >= 4) return false;
  int low = order == Order::kHighFirst ? 1 : 0;
  return Tallied().anyOnes[low] % 16 == 0;
}

// A line that never reads 1 is broken only where the inputs cross it: a line above it
// and one below it in the word both vary. The top lines of inputs that stay low never do.
bool StuckAtZero(int reg, int bit, Order order) {
  if (!AlwaysZero(reg, bit) || ExpectedZero(reg, bit, order)) return false;
  int w = WordBit(reg, bit, order);
  bool below = false, above = false;
  for (int r = 0; r < kRegisters; ++r)
    for (int b = 0; b < 8; ++b) {
      if (!Varies(r, b)) continue;
      below = below || WordBit(r, b, order) < w;
      above = above || WordBit(r, b, order) > w;
    }
  return below && above;
}

// A line that always reads 1 while the other lines of its register vary.
bool StuckAtOne(int reg, int bit) {
  if (!AlwaysOne(reg, bit)) return false;
  for (int b = 0; b < 8; ++b)
    if (b != bit && Varies(reg, b)) return true;
  return false;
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

// What the stuck lines bring with them.
struct Brought {
  bool full = false;  // a line of the reading's twelve bits stuck at 1
  bool zero = false;
  bool nibble = false;  // a line of the low four bits stuck at 1
};

Brought PutStuckLines(Findings& f) {
  Brought brought;
  std::uint64_t read = ChannelsOf(f.Plausible(), Seen);
  for (int reg = 0; reg < kRegisters; ++reg)
    for (int bit = 0; bit < 8; ++bit) {
      bool one = StuckAtOne(reg, bit), zero = StuckAtZero(reg, bit, f.order);
      if (!one && !zero) continue;
      Put(f, Finding{.kind = Kind::kStuckLine,
                     .channels = read,
                     .table = f.Plausible(),
                     .line = static_cast<std::uint8_t>(reg * 8 + bit),
                     .value = static_cast<std::uint8_t>(one ? 1 : 0)});
      // A line of the reading's twelve bits stuck at a rail's value may be all that puts
      // a channel at that rail; one of the low four bits spoils what they say of the order.
      bool inReading = WordBit(reg, bit, f.order) >= 4;
      brought.full = brought.full || (one && inReading);
      brought.zero = brought.zero || (zero && inReading);
      brought.nibble = brought.nibble || (one && !inReading);
    }
  brought.nibble = brought.nibble && f.nibble == Order::kUndecided;
  return brought;
}

void PutInputs(Findings& f, Kind kind, ChannelTest test, bool brought) {
  std::uint64_t channels = ChannelsOf(f.Plausible(), test);
  if (channels == 0) return;
  Put(f,
      Finding{.kind = kind, .channels = channels, .table = f.Plausible(), .consequence = brought});
}

void PutTags(Findings& f) {
  for (const ByteOrderName& table : kByteOrderNames)
    if (TableTagged(table.order))
      Put(f, Finding{.kind = Kind::kTag,
                     .channels = ChannelsOf(table.order, Tagged),
                     .table = table.order});
}

}  // namespace

int Findings::Faults() const {
  int faults = 0;
  for (int i = 0; i < count; ++i) faults += list[i].consequence ? 0 : 1;
  return faults;
}

ByteOrder Findings::Plausible() const {
  return order == Order::kHighFirst ? kHighFirst : kManual;
}

Findings Find() {
  Findings f;
  f.readings = Tallied().readings;
  f.cycles = Tallied().cycles;
  f.base = Tallied().base;
  std::snprintf(f.label, sizeof f.label, "%s", Label());
  if (f.readings == 0) return f;
  if (EmptyBus()) {
    Put(f, Finding{.kind = Kind::kEmptyBus});
    return f;
  }
  for (const ByteOrderName& table : kByteOrderNames)
    f.tables[static_cast<int>(table.order)] = FiguresOf(table.order);
  f.nibble = ByNibble(f);
  f.noise = ByNoise(f);
  f.order = Decide(f.nibble, f.noise);
  Brought brought = PutStuckLines(f);
  PutInputs(f, Kind::kFullScale, Full, brought.full);
  PutInputs(f, Kind::kZero, Zero, brought.zero);
  if (brought.nibble) Put(f, Finding{.kind = Kind::kNibbleSpoilt, .consequence = true});
  PutTags(f);
  return f;
}

bool Names(const Finding& finding, int channel) {
  return channel >= 0 && channel < kChannels && (finding.channels >> channel & 1) != 0;
}

}  // namespace kestrawl::verdict
