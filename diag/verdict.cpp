#include "diag/verdict.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "card/limits.hpp"

namespace kestrawl::verdict {

namespace {

using enum ByteOrder;
constexpr int kTables = kByteOrders;
constexpr std::size_t kCaptionSize = 160;  // a chart's caption: every finding on a channel
constexpr int kCodes = 4096;
constexpr int kRegisters = 2;  // +0 and +1
constexpr unsigned kNibble = 0x000F;
// An input held at a rail still reads the converter's own noise of a count or two there.
constexpr std::uint16_t kRailNoise = 2;
// A right order's reading moves by the input's noise, a count or a few, from one cycle to
// the next; a wrong order's by a step of its low nibble's bits, 256 counts or more. A
// median between the two decides nothing.
constexpr unsigned kQuietMove = 15;
constexpr unsigned kJumpyMove = 64;
constexpr int kTextSize = 512;  // one finding before it is wrapped
constexpr int kListSize = 256;  // a list of channels
// The width of a terminal the program needs, less its last column, which some terminals
// wrap at; a line longer than that goes on, at words, under an indent.
constexpr int kWidth = 79;
constexpr int kHang = 4;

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
  std::uint16_t base = 0;                           // the card's, as the last reading has it
  std::uint8_t allOnes[kRegisters] = {0xFF, 0xFF};  // AND of every byte read there
  std::uint8_t anyOnes[kRegisters] = {0, 0};        // OR of every byte read there
};

Tally tally;

unsigned Distance(std::uint16_t a, std::uint16_t b) {
  return a > b ? a - b : b - a;
}

TableTally& TableOf(ByteOrder order) {
  return tally.tables[static_cast<int>(order)];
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

// --- channels --------------------------------------------------------------------------

using ChannelTest = bool (*)(const ChannelTally&);

// "12" or "0-23, 30, 32-33", and how many channels that is.
int ListChannels(const TableTally& table, ChannelTest test, char* list, int size) {
  int used = 0, count = 0;
  list[0] = '\0';
  for (int first = 0; first < kChannels; ++first) {
    if (!table.channels[first].seen || !test(table.channels[first])) continue;
    int last = first;
    while (last + 1 < kChannels && table.channels[last + 1].seen && test(table.channels[last + 1]))
      ++last;
    const char* comma = used ? ", " : "";
    int space = size - used;
    int n = first == last ? std::snprintf(list + used, space, "%s%d", comma, first)
                          : std::snprintf(list + used, space, "%s%d-%d", comma, first, last);
    if (n < 0 || n >= space) break;
    used += n;
    count += last - first + 1;
    first = last;
  }
  return count;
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

bool Any(const TableTally& table, ChannelTest test) {
  for (const ChannelTally& c : table.channels)
    if (c.seen && test(c)) return true;
  return false;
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

// --- the findings, before a word of them is said ----------------------------------------

constexpr int kLines = kRegisters * 8;

struct Findings {
  Order nibble = Order::kUndecided;
  Order noise = Order::kUndecided;
  Order order = Order::kUndecided;
  bool empty = false;
  std::uint16_t stuck = 0;     // the data lines stuck, one bit a line (+0 bit 0 first)
  std::uint16_t stuckOne = 0;  // those of them that read 1
  bool full = false;           // channels of the plausible table at a rail
  bool zero = false;
  // What a stuck line brings with it, said under the line rather than as findings.
  bool fullFromStuck = false;
  bool zeroFromStuck = false;
  bool nibbleFromStuck = false;
  bool tag[kTables] = {};
  int count = 0;  // the findings besides the byte order

  const TableTally& Plausible() const {
    return tally.tables[static_cast<int>(order == Order::kHighFirst ? kHighFirst : kManual)];
  }
};

void FindStuckLines(Findings& f) {
  for (int reg = 0; reg < kRegisters; ++reg)
    for (int bit = 0; bit < 8; ++bit) {
      bool one = StuckAtOne(reg, bit), zero = StuckAtZero(reg, bit, f.order);
      if (!one && !zero) continue;
      auto mask = static_cast<std::uint16_t>(1u << (reg * 8 + bit));
      f.stuck |= mask;
      if (one) f.stuckOne |= mask;
      ++f.count;
      // A line of the reading's twelve bits stuck at a rail's value may be all that puts
      // a channel at that rail; one of the low four bits spoils what they say of the order.
      bool inReading = WordBit(reg, bit, f.order) >= 4;
      f.fullFromStuck = f.fullFromStuck || (one && inReading);
      f.zeroFromStuck = f.zeroFromStuck || (zero && inReading);
      f.nibbleFromStuck = f.nibbleFromStuck || (one && !inReading);
    }
  f.nibbleFromStuck = f.nibbleFromStuck && f.nibble == Order::kUndecided;
}

Findings Find() {
  Findings f;
  if (tally.readings == 0) return f;
  if (EmptyBus()) {
    f.empty = true;
    f.count = 1;
    return f;
  }
  f.nibble = ByNibble();
  f.noise = ByNoise();
  f.order = Decide(f.nibble, f.noise);
  FindStuckLines(f);
  f.full = Any(f.Plausible(), Full);
  f.zero = Any(f.Plausible(), Zero);
  f.fullFromStuck = f.fullFromStuck && f.full;
  f.zeroFromStuck = f.zeroFromStuck && f.zero;
  f.count += (f.full && !f.fullFromStuck) + (f.zero && !f.zeroFromStuck);
  for (int table = 0; table < kTables; ++table) {
    f.tag[table] = TableTagged(tally.tables[table]);  // by ByteOrder
    f.count += f.tag[table];
  }
  return f;
}

// --- saying them -----------------------------------------------------------------------

void (*sink)(const char*) = nullptr;

// Hands `text` on in lines of at most kWidth columns, broken at spaces; the lines after
// the first are indented kHang columns more than the text's own indent. A word longer than
// a line is cut.
void Wrap(const char* text) {
  int indent = 0;
  while (text[indent] == ' ') ++indent;
  const char* at = text;
  int lead = 0;
  char line[kWidth + 1];
  while (*at != '\0') {
    int room = kWidth - lead, length = static_cast<int>(std::strlen(at));
    int take = length;
    if (length > room) {
      int words = at == text ? indent : 0;  // a break only after the first word
      take = room;
      while (take > words && at[take] != ' ') --take;
      if (take == words) take = room;
    }
    int end = take;
    while (end > 0 && at[end - 1] == ' ') --end;
    std::memset(line, ' ', static_cast<std::size_t>(lead));
    std::memcpy(line + lead, at, static_cast<std::size_t>(end));
    line[lead + end] = '\0';
    sink(line);
    at += take;
    while (*at == ' ') ++at;
    lead = indent + kHang;
  }
}

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char* format, ...) {
  char text[kTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Wrap(text);
}

const char* Plural(unsigned n) {
  return n == 1 ? "" : "s";
}

// The first line: where the card is, its byte order, and whether anything else was found.
void SayAnswer(const Findings& f) {
  auto cycles = static_cast<unsigned>(tally.cycles);
  if (tally.readings == 0) {
    Say("no verdict: no readings were taken");
  } else if (f.empty) {
    Say("no card at %X: every byte read FF (an empty bus)", tally.base);
  } else {
    char order[kListSize] = "byte order undecided";
    if (f.order != Order::kUndecided)
      std::snprintf(order, sizeof order, "%s byte order",
                    TableName(f.order == Order::kManual ? kManual : kHighFirst));
    char others[kListSize] = "nothing else found";
    if (f.count > 0)
      std::snprintf(others, sizeof others, "%d other finding%s below", f.count,
                    Plural(static_cast<unsigned>(f.count)));
    Say("card at %X: %s, %s (%u cycle%s)", tally.base, order, others, cycles, Plural(cycles));
  }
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
        TableName(m ? kManual : kHighFirst), quiet, Plural(quiet),
        TableName(m ? kHighFirst : kManual), (m ? highFirst : manual).median);
  } else {
    Say("  noise: from cycle to cycle the %s readings move by a median of %u count%s and the "
        "%s ones by %u, which tells the orders apart by nothing",
        TableName(kManual), manual.median, Plural(manual.median), TableName(kHighFirst),
        highFirst.median);
  }
}

void SayOrder(const Findings& f) {
  switch (f.order) {
    case Order::kManual:
      Say("byte order: %s (+0 is the low byte: the right table)", TableName(kManual));
      break;
    case Order::kHighFirst:
      Say("byte order: %s (+0 is the high byte: the left table), not the manual's; check the "
          "card's model and its settings against its manual",
          TableName(kHighFirst));
      break;
    case Order::kUndecided:
      Say("byte order: undecided; check that the inputs carry a signal that moves, and scan "
          "more cycles");
      break;
  }
  SayNibble();
  SayNoise(f.noise);
  if (f.nibble != Order::kUndecided && f.noise != Order::kUndecided && f.nibble != f.noise)
    Say("  the low bits and the noise point to different orders");
}

void SayEmptyBus() {
  Say("empty bus: every byte read at %X and %X was FF, on every channel and cycle: no card "
      "answers there; check the card's address switches, then its seating",
      tally.base, tally.base + 1);
}

// What the stuck lines bring with them, under the last of them.
void SayStuckConsequences(const Findings& f, int lines) {
  const char* them = lines == 1 ? "the line is" : "the lines are";
  char list[kListSize];
  if (f.fullFromStuck) {
    int n = ListChannels(f.Plausible(), Full, list, sizeof list);
    Say("  with it, channel%s %s read%s full scale (FFD to FFF) on every cycle: look at %s "
        "again once %s mended",
        Plural(static_cast<unsigned>(n)), list, n == 1 ? "s" : "", n == 1 ? "it" : "them", them);
  }
  if (f.zeroFromStuck) {
    int n = ListChannels(f.Plausible(), Zero, list, sizeof list);
    Say("  with it, channel%s %s read%s zero (000 to 002) on every cycle: look at %s again "
        "once %s mended",
        Plural(static_cast<unsigned>(n)), list, n == 1 ? "s" : "", n == 1 ? "it" : "them", them);
  }
  if (f.nibbleFromStuck)
    Say("  with it, the low four bits cannot tell the byte order; the noise alone decides");
}

void SayStuckLines(const Findings& f) {
  int lines = 0;
  for (int line = 0; line < kLines; ++line) {
    if ((f.stuck >> line & 1) == 0) continue;
    ++lines;
    Say("stuck data line: +%d bit %d (line %d) reads %d in every byte of every channel and "
        "cycle; check the card's seating, then that line on the card",
        line / 8, line % 8, line, f.stuckOne >> line & 1);
  }
  if (lines > 0) SayStuckConsequences(f, lines);
}

void SayInputs(const Findings& f) {
  char list[kListSize];
  if (f.full && !f.fullFromStuck) {
    int n = ListChannels(f.Plausible(), Full, list, sizeof list);
    Say("full scale (FFD to FFF) on every cycle: channel%s %s (an open input, or one beyond "
        "the range); check the input's wiring and the range",
        Plural(static_cast<unsigned>(n)), list);
  }
  if (f.zero && !f.zeroFromStuck) {
    int n = ListChannels(f.Plausible(), Zero, list, sizeof list);
    Say("zero (000 to 002) on every cycle: channel%s %s (a shorted input, or one below the "
        "range); check the input's wiring and the range",
        Plural(static_cast<unsigned>(n)), list);
  }
}

void SayTag(const Findings& f) {
  char list[kListSize];
  for (int table = 0; table < kTables; ++table) {
    if (!f.tag[table]) continue;
    int n = ListChannels(tally.tables[table], Tagged, list, sizeof list);
    Say("channel tag: the low four bits of every %s word are the channel number's, on "
        "channel%s %s; check the card's settings against its manual",
        kByteOrderNames[table].name, Plural(static_cast<unsigned>(n)), list);
  }
}

// --- in brief, for the screen ------------------------------------------------------------

// Every line of the brief, before it is cut to the gap's height.
constexpr int kGapMost = kLines + 8;

struct Gap {
  BriefLine lines[kGapMost];
  int count = 0;
};

void Put(Gap& b, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Put(Gap& b, const char* format, ...) {
  if (b.count == kGapMost) return;
  char text[kTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // A list too long for the gap ends in "..." rather than in the middle of a number.
  if (std::strlen(text) > kBriefWidth) std::memcpy(text + kBriefWidth - 3, "...", 4);
  std::memcpy(b.lines[b.count++], text, kBriefWidth + 1);
}

// The lines that fit the gap; when some do not, the last says how many more the verdict at
// the end will say.
int Cut(const Gap& b, BriefLine lines[kBriefLines]) {
  int shown = b.count <= kBriefLines ? b.count : kBriefLines - 1;
  for (int i = 0; i < shown; ++i) std::memcpy(lines[i], b.lines[i], kBriefWidth + 1);
  if (shown == b.count) return shown;
  std::snprintf(lines[shown], kBriefWidth + 1, "and %d more", b.count - shown);
  return kBriefLines;
}

void PutChannels(Gap& b, const Findings& f, ChannelTest test, const char* what) {
  char list[kListSize];
  ListChannels(f.Plausible(), test, list, sizeof list);
  Put(b, "%s %s", what, list);
}

void PutFindings(Gap& b, const Findings& f) {
  for (int line = 0; line < kLines; ++line)
    if ((f.stuck >> line & 1) != 0) Put(b, "line %d stuck at %d", line, f.stuckOne >> line & 1);
  if (f.full) PutChannels(b, f, Full, "FFF on");
  if (f.zero) PutChannels(b, f, Zero, "000 on");
  for (int table = 0; table < kTables; ++table)
    if (f.tag[table]) Put(b, "tag in %s", kByteOrderNames[table].name);
  if (f.count == 0) Put(b, "nothing else found");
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
  tally.base = r.base;
  ++tally.readings;
}

Result Write(void (*line)(const char* text)) {
  sink = line;
  Findings f = Find();
  SayAnswer(f);
  Result result;
  result.order = f.order;
  result.faults = f.count > 0;
  if (tally.readings == 0) return result;
  if (f.empty) {
    SayEmptyBus();
    return result;
  }
  SayOrder(f);
  SayStuckLines(f);
  SayInputs(f);
  SayTag(f);
  return result;
}

int Brief(BriefLine lines[kBriefLines]) {
  if (tally.readings == 0) return 0;
  Gap b;
  Findings f = Find();
  if (f.empty) {
    Put(b, "no card at %X", tally.base);
    Put(b, "every byte read FF");
    return Cut(b, lines);
  }
  // The arrow points to the table of the order: the manual's on the right.
  if (f.order == Order::kManual)
    Put(b, "%s order -->", TableName(kManual));
  else if (f.order == Order::kHighFirst)
    Put(b, "<-- %s", TableName(kHighFirst));
  else
    Put(b, "order undecided");
  PutFindings(b, f);
  return Cut(b, lines);
}

namespace {

// Appends `words` to the caption, after a semicolon if it holds some already.
void Append(char* caption, std::size_t size, const char* words) {
  std::size_t used = std::strlen(caption);
  std::snprintf(caption + used, size - used, "%s%s", used ? "; " : "", words);
}

}  // namespace

// A consequence of a stuck line (a channel it puts at a rail) is not a finding of its own,
// as in the verdict's lines: the line is named on every channel instead.
const char* Finding(int ch) {
  static char caption[kCaptionSize];
  caption[0] = '\0';
  if (ch < 0 || ch >= kChannels) return nullptr;
  Findings f = Find();
  if (tally.readings == 0 || f.empty) return nullptr;
  const ChannelTally& c = f.Plausible().channels[ch];
  if (!c.seen) return nullptr;
  if (f.full && !f.fullFromStuck && Full(c))
    Append(caption, sizeof caption, "full scale on every cycle");
  if (f.zero && !f.zeroFromStuck && Zero(c)) Append(caption, sizeof caption, "zero on every cycle");
  int plausible =
      f.order == Order::kHighFirst ? static_cast<int>(kHighFirst) : static_cast<int>(kManual);
  if (f.tag[plausible] && Tagged(c)) Append(caption, sizeof caption, "channel tag");
  // Neighbouring lines stuck alike as one: "lines 9-15 stuck at 1".
  for (int first = 0; first < kLines; ++first) {
    if ((f.stuck >> first & 1) == 0) continue;
    int value = f.stuckOne >> first & 1, last = first;
    while (last + 1 < kLines && (f.stuck >> (last + 1) & 1) &&
           (f.stuckOne >> (last + 1) & 1) == value)
      ++last;
    char words[40];
    if (first == last)
      std::snprintf(words, sizeof words, "line %d stuck at %d", first, value);
    else
      std::snprintf(words, sizeof words, "lines %d-%d stuck at %d", first, last, value);
    Append(caption, sizeof caption, words);
    first = last;
  }
  return caption[0] ? caption : nullptr;
}

}  // namespace kestrawl::verdict
