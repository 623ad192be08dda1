#include "diag/verdict.hpp"

#include <cstdarg>
#include <cstdio>

#include "card/limits.hpp"

namespace kestrawl::verdict {

namespace {

using enum ByteOrder;
constexpr int kTables = kByteOrders;
constexpr int kCodes = 4096;
constexpr int kRegisters = 2;  // +0 and +1
constexpr unsigned kNibble = 0x000F;
constexpr std::uint16_t kFullScale = 0x0FFF;
// An input held at a rail still reads the converter's own noise of a count or two there.
constexpr std::uint16_t kRailNoise = 2;
// A right order's reading moves by the input's noise, a count or a few, from one cycle to
// the next; a wrong order's by a step of its low nibble's bits, 256 counts or more. A
// median between the two decides nothing.
constexpr unsigned kQuietMove = 15;
constexpr unsigned kJumpyMove = 64;
constexpr int kLineSize = 256;

struct ChannelTally {
  bool seen = false;
  std::uint16_t last = 0;  // the reading of the last cycle, to measure the next one's move
  std::uint32_t lastCycle = 0;
  std::uint8_t lastRange = 0;
  bool alwaysFull = true;  // every reading so far, from the first on
  bool alwaysZero = true;
  bool tagged = true;  // low four bits of every word equal to the channel's
};

struct TableTally {
  ChannelTally channels[kChannels];
  std::uint32_t words = 0;
  std::uint32_t nibbleSet = 0;  // words with any of their low four bits set
  std::uint32_t moves[kCodes];  // moves between successive cycles, by size; 0 is no move
};

struct Tally {
  TableTally tables[kTables];
  std::uint32_t readings = 0;
  std::uint32_t cycles = 0;
  std::uint32_t lastCycle = 0;
  std::uint8_t allOnes[kRegisters] = {0xFF, 0xFF};  // AND of every byte read there
  std::uint8_t anyOnes[kRegisters] = {0, 0};        // OR of every byte read there
};

Tally tally;

TableTally& TableOf(ByteOrder order) {
  return tally.tables[static_cast<int>(order)];
}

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

// --- what the tallies say -------------------------------------------------------------

void (*sink)(const char*) = nullptr;

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  char text[kLineSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  sink(text);
}

const char* TableName(ByteOrder table) {
  return NameOf(table);
}

bool EmptyBus() {
  return tally.allOnes[0] == 0xFF && tally.allOnes[1] == 0xFF;
}

bool NibbleZero(ByteOrder table) {
  const TableTally& t = TableOf(table);
  return t.words > 0 && t.nibbleSet == 0;
}

struct Noise {
  std::uint32_t moves = 0;  // successive readings that differ
  unsigned median = 0;      // of the sizes of those moves
};

Noise NoiseOf(ByteOrder table) {
  const std::uint32_t* moves = TableOf(table).moves;
  Noise noise;
  for (int size = 1; size < kCodes; ++size) noise.moves += moves[size];
  std::uint32_t half = (noise.moves + 1) / 2, count = 0;
  for (int size = 1; size < kCodes && noise.moves > 0; ++size) {
    count += moves[size];
    if (count >= half) {
      noise.median = static_cast<unsigned>(size);
      break;
    }
  }
  return noise;
}

std::uint32_t Comparisons(ByteOrder table) {
  std::uint32_t count = 0;
  for (std::uint32_t moves : TableOf(table).moves) count += moves;
  return count;
}

Order ByNibble() {
  bool manual = NibbleZero(kManual), highFirst = NibbleZero(kHighFirst);
  if (manual == highFirst) return Order::kUndecided;
  return manual ? Order::kManual : Order::kHighFirst;
}

bool Quiet(const Noise& n) {
  return n.moves > 0 && n.median <= kQuietMove;
}
bool Jumpy(const Noise& n) {
  return n.moves > 0 && n.median >= kJumpyMove;
}

Order ByNoise() {
  Noise manual = NoiseOf(kManual), highFirst = NoiseOf(kHighFirst);
  if (Quiet(manual) && Jumpy(highFirst)) return Order::kManual;
  if (Quiet(highFirst) && Jumpy(manual)) return Order::kHighFirst;
  return Order::kUndecided;
}

Order Decide(Order nibble, Order noise) {
  if (nibble == Order::kUndecided) return noise;
  if (noise == Order::kUndecided || noise == nibble) return nibble;
  return Order::kUndecided;
}

// The register whose low four bits are the word's low four bits in a table's order.
const char* LowRegister(ByteOrder table) {
  return table == kManual ? "+0" : "+1";
}

void SayNibble() {
  const TableTally& manual = TableOf(kManual);
  const TableTally& highFirst = TableOf(kHighFirst);
  bool m = NibbleZero(kManual), h = NibbleZero(kHighFirst);
  if (m && h) {
    Say("  low four bits: zero in every word of both orders, which tells them apart by nothing");
  } else if (m || h) {
    ByteOrder zero = m ? kManual : kHighFirst, other = m ? kHighFirst : kManual;
    const TableTally& t = TableOf(other);
    Say("  low four bits: zero in every %s word, as a left-justified 12-bit code has them "
        "(%s bits 0-3 always read 0: expected, not a fault); set in %u of %u %s words",
        TableName(zero), LowRegister(zero), static_cast<unsigned>(t.nibbleSet),
        static_cast<unsigned>(t.words), TableName(other));
  } else {
    Say("  low four bits: not all zero in either order (set in %u of %u %s words and %u of %u "
        "%s words)",
        static_cast<unsigned>(manual.nibbleSet), static_cast<unsigned>(manual.words),
        TableName(kManual), static_cast<unsigned>(highFirst.nibbleSet),
        static_cast<unsigned>(highFirst.words), TableName(kHighFirst));
  }
}

void SayNoise(Order noiseOrder) {
  Noise manual = NoiseOf(kManual), highFirst = NoiseOf(kHighFirst);
  if (Comparisons(kManual) == 0 && Comparisons(kHighFirst) == 0) {
    Say("  noise: no two successive cycles on one range, nothing to compare");
  } else if (manual.moves == 0 && highFirst.moves == 0) {
    Say("  noise: no reading moved from one cycle to the next (a steady card), which tells "
        "the orders apart by nothing");
  } else if (noiseOrder != Order::kUndecided) {
    bool m = noiseOrder == Order::kManual;
    unsigned quiet = (m ? manual : highFirst).median;
    Say("  noise: from cycle to cycle the %s readings move by a median of %u count%s, the %s "
        "ones by %u",
        TableName(m ? kManual : kHighFirst), quiet, quiet == 1 ? "" : "s",
        TableName(m ? kHighFirst : kManual), (m ? highFirst : manual).median);
  } else {
    Say("  noise: from cycle to cycle the %s readings move by a median of %u counts and the "
        "%s ones by %u, which tells the orders apart by nothing",
        TableName(kManual), manual.median, TableName(kHighFirst), highFirst.median);
  }
}

void SayOrder(Order order, Order nibble, Order noise) {
  switch (order) {
    case Order::kManual:
      Say("byte order: %s (+0 is the low byte: the right table)", TableName(kManual));
      break;
    case Order::kHighFirst:
      Say("byte order: %s (+0 is the high byte: the left table), not the manual's",
          TableName(kHighFirst));
      break;
    case Order::kUndecided:
      Say("byte order: undecided");
      break;
  }
  SayNibble();
  SayNoise(noise);
  if (nibble != Order::kUndecided && noise != Order::kUndecided && nibble != noise)
    Say("  the low bits and the noise point to different orders");
}

// --- the bytes on the bus --------------------------------------------------------------

// Where a data line's bit stands in the word of the plausible order (the manual's when
// none is).
int WordBit(int reg, int bit, Order order) {
  bool low = (reg == 0) == (order != Order::kHighFirst);
  return low ? bit : bit + 8;
}

bool AlwaysZero(int reg, int bit) {
  return (tally.anyOnes[reg] >> bit & 1) == 0;
}
bool AlwaysOne(int reg, int bit) {
  return (tally.allOnes[reg] >> bit & 1) != 0;
}
bool Varies(int reg, int bit) {
  return !AlwaysZero(reg, bit) && !AlwaysOne(reg, bit);
}

// A word's low four bits all zero are a left-justified code's, not four broken lines.
bool ExpectedZero(int reg, int bit, Order order) {
  if (WordBit(reg, bit, order) >= 4) return false;
  int low = order == Order::kHighFirst ? 1 : 0;
  return tally.anyOnes[low] % 16 == 0;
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

bool SayStuckLines(Order order) {
  bool found = false;
  for (int reg = 0; reg < kRegisters; ++reg)
    for (int bit = 0; bit < 8; ++bit) {
      bool one = StuckAtOne(reg, bit), zero = StuckAtZero(reg, bit, order);
      if (!one && !zero) continue;
      Say("stuck data line: +%d bit %d (line %d) reads %d in every byte of every channel and "
          "cycle",
          reg, bit, reg * 8 + bit, one ? 1 : 0);
      found = true;
    }
  return found;
}

// --- channels --------------------------------------------------------------------------

using ChannelTest = bool (*)(const ChannelTally&);

// "channel 12" or "channels 0-23, 30, 32-33"; nothing when no channel passes.
void ListChannels(const TableTally& table, ChannelTest test, char* text, int size) {
  int used = 0, count = 0;
  char list[kLineSize] = "";
  for (int first = 0; first < kChannels; ++first) {
    if (!table.channels[first].seen || !test(table.channels[first])) continue;
    int last = first;
    while (last + 1 < kChannels && table.channels[last + 1].seen && test(table.channels[last + 1]))
      ++last;
    const char* comma = used ? ", " : "";
    int space = static_cast<int>(sizeof list) - used;
    int n = first == last ? std::snprintf(list + used, space, "%s%d", comma, first)
                          : std::snprintf(list + used, space, "%s%d-%d", comma, first, last);
    if (n < 0 || n >= space) break;
    used += n;
    count += last - first + 1;
    first = last;
  }
  text[0] = '\0';
  if (count > 0) std::snprintf(text, size, "%s %s", count == 1 ? "channel" : "channels", list);
}

// Says `format` with the channels that pass `test` in place of its %s, if any do.
bool SayChannels(const TableTally& table, ChannelTest test, const char* format) {
  char channels[kLineSize];
  ListChannels(table, test, channels, sizeof channels);
  if (channels[0] == '\0') return false;
  Say(format, channels);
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

// Every channel read carries its number in the low bits, and some number is not zero.
bool TableTagged(const TableTally& table) {
  bool some = false;
  for (int ch = 0; ch < kChannels; ++ch) {
    const ChannelTally& c = table.channels[ch];
    if (!c.seen) continue;
    if (!c.tagged) return false;
    some = some || (ch & kNibble) != 0;
  }
  return some;
}

bool SayTag() {
  bool found = false;
  for (const ByteOrderName& table : kByteOrderNames) {
    if (!TableTagged(TableOf(table.order))) continue;
    char format[kLineSize];
    std::snprintf(format, sizeof format,
                  "channel tag: the low four bits of every %s word are the channel number's, "
                  "on %%s",
                  table.name);
    found = SayChannels(TableOf(table.order), Tagged, format) || found;
  }
  return found;
}

bool SayInputs(Order order) {
  const TableTally& table = TableOf(order == Order::kHighFirst ? kHighFirst : kManual);
  bool full = SayChannels(table, Full,
                          "full scale (FFD to FFF) on every cycle: %s (an open input, or one "
                          "beyond the range)");
  bool zero = SayChannels(table, Zero,
                          "zero (000 to 002) on every cycle: %s (a shorted input, or one below "
                          "the range)");
  return full || zero;
}

}  // namespace

void Reset() {
  tally = Tally{};
}

void Add(const Reading& r, std::uint32_t cycle) {
  if (r.channel >= kChannels) return;
  TableTally& table = TableOf(r.order);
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
  ++tally.readings;
}

Result Write(void (*line)(const char* text)) {
  sink = line;
  Result result;
  Say("verdict on %u readings in %u cycle%s:", static_cast<unsigned>(tally.readings),
      static_cast<unsigned>(tally.cycles), tally.cycles == 1 ? "" : "s");
  if (tally.readings == 0) {
    Say("byte order: undecided, no readings");
    return result;
  }
  if (EmptyBus()) {
    Say("byte order: undecided, no card answers");
    Say("empty bus: every byte reads FF on every channel: no card answers at this base "
        "address");
    result.faults = true;
    return result;
  }
  Order nibble = ByNibble(), noise = ByNoise();
  result.order = Decide(nibble, noise);
  SayOrder(result.order, nibble, noise);
  bool stuck = SayStuckLines(result.order);
  bool inputs = SayInputs(result.order);
  bool tag = SayTag();
  result.faults = stuck || inputs || tag;
  if (!result.faults) Say("nothing else found");
  return result;
}

}  // namespace kestrawl::verdict
