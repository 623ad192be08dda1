// The verdict's tally: one object, made and owned by a program's main and handed to what
// takes readings into it and what finds from it, holding every reading of both tables as
// counts of a fixed size (the same however long the run): each channel's last reading,
// whether it has always been at a rail or carried its tag, the cycles it was at a rail,
// jumped or read outside its window, and its moves from cycle to cycle; each table's moves;
// the bits every byte on the bus has shown, over the run and in each cycle, and the cycles
// each data line was stuck in. The limits the readings are judged against and the card's
// label are the tally's too.
#pragma once

#include <cstdint>

#include "card/limits.hpp"
#include "card/reading.hpp"
#include "verdict/bus.hpp"

namespace kestrawl::verdict {

constexpr int kCodes = kFullScale + 1;
constexpr unsigned kNibble = 0x000F;  // a word's low four bits

// A channel's noise is the median of its moves from one cycle to the next. Moves of 0 to
// kNoiseBins - 1 counts are tallied each on its own, larger ones together, so a limit may
// be set up to kMostNoiseLimit counts.
constexpr int kNoiseBins = 256;
constexpr std::uint16_t kMostNoiseLimit = kNoiseBins - 1;
// The limit unless one is set: 8 counts, a fifth of a percent of the span of every range
// (see the manual page, The verdict).
constexpr std::uint16_t kDefaultNoiseLimit = 8;
// A move from one cycle to the next this many times a channel's noise limit, and not to or
// from a rail, is a jump.
constexpr unsigned kJumpFactor = 8;
// An input held at a rail still reads the converter's own noise of a count or two there.
constexpr std::uint16_t kRailNoise = 2;

// When a reading was taken: the time of day where the caller knows it (milliseconds since
// 1970, UTC; 0 where it does not) and the caller's own position for it (the page's time
// axis), handed back as they came.
struct Moment {
  std::uint64_t time = 0;
  std::uint64_t at = 0;
};

// The cycles a condition held in: how many, the first and the last, counted from 1 over
// every reading tallied (so the cycles of a recording's runs follow on from one another).
struct Held {
  std::uint32_t cycles = 0;
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  Moment firstSeen, lastSeen;
  // Counts cycle `cycle` once, however often it is held in it.
  void Hold(std::uint32_t cycle, const Moment& when);
  bool operator==(const Held& other) const {
    return cycles == other.cycles && first == other.first && last == other.last;
  }
};

// What a test bench expects of a channel: its readings between two voltages.
struct Window {
  bool set = false;
  double low = 0;
  double high = 0;
};

struct Limits {
  std::uint16_t noise[kChannels];  // the median move allowed, in counts
  Window windows[kChannels];
  // A window for one range alone, where the bench gives one: it stands for `windows` on
  // that range.
  Window rangeWindows[kRangeCount][kChannels];
  const Window& WindowOf(int range, int channel) const {
    return range >= 0 && range < kRangeCount && rangeWindows[range][channel].set
               ? rangeWindows[range][channel]
               : windows[channel];
  }
  std::uint16_t usualNoise = kDefaultNoiseLimit;  // of a channel not set on its own
  // The bench's file the windows came from ("" for none), and a digest of its bytes
  // (64-bit FNV-1a), so that a verdict says which windows judged it.
  char windowsFile[256] = "";
  std::uint64_t windowsDigest = 0;
  // Every channel's noise limit `noise`, and no windows.
  explicit Limits(std::uint16_t noise = kDefaultNoiseLimit);
};

// A channel's readings on one range: how many, those at each rail, their sum (counts) and
// their lowest and highest volts.
struct RangeTally {
  std::uint32_t readings = 0;
  std::uint32_t full = 0, zero = 0;
  double sum = 0;
  double lowest = 0, highest = 0;
};

// A straight line fitted to a channel's readings against the cycle: the sums it is made
// of, on the range the channel was first read on.
struct Trend {
  std::uint8_t range = 0;
  double n = 0, t = 0, tt = 0, x = 0, xt = 0, xx = 0;
};

struct ChannelTally {
  bool seen = false;
  std::uint16_t last = 0;  // the reading of the last cycle, to measure the next one's move
  std::uint32_t lastCycle = 0;
  std::uint8_t lastRange = 0;
  bool alwaysFull = true;  // every reading so far, from the first on
  bool alwaysZero = true;
  bool tagged = true;  // low four bits of every word equal to the channel's
  Held full, zero;     // the cycles it read full scale or zero in
  Held jumps;          // the cycles it jumped in, from the last cycle's reading
  Held outside;        // the cycles it read outside its window in
  std::uint32_t outsideReadings = 0;
  double lowest = 0, highest = 0;       // volts
  std::uint32_t moves[kNoiseBins + 1];  // by size, the last bin every larger one
  // The moves of a fault, by size as `moves`, and not in it: a glitch's, out and back, and a
  // jump to or from a rail. The verdict's noise leaves them out where what is left is under
  // the limit; where it is not, they were the noise's own, and it takes them back.
  std::uint32_t faultMoves[kNoiseBins + 1];
  // The readings in counts: their lowest and highest, and every bit some reading had set.
  std::uint16_t lowestCount = 0, highestCount = 0;
  std::uint16_t anyBits = 0;
  // Whether its moves keep their direction (a ramp) or turn (noise): the moves that
  // followed a move, and those of them that went back.
  int lastMove = 0;
  std::uint32_t followed = 0, turned = 0;
  // A jump waits for the next cycle: a move back by as much makes it a glitch, one event
  // held in the cycle it went out in; otherwise it was a step to a new level.
  std::uint32_t jumpCycle = 0;  // 0 for none waiting
  int jumpSign = 0;
  unsigned jumpSize = 0;  // its move, to take back out of the noise's moves
  Moment jumpSeen{};
  std::uint32_t steps = 0;
  double sumVolts = 0;
  RangeTally ranges[kRangeCount];
  Trend trend;
};

struct TableTally {
  ChannelTally channels[kChannels];
  std::uint32_t words = 0;
  std::uint32_t nibbleSet = 0;  // words with any of their low four bits set
  std::uint32_t moves[kCodes];  // moves between successive cycles, by size; 0 is no move
};

// The counts of every reading taken.
struct Counts {
  TableTally tables[kByteOrders];  // by ByteOrder
  std::uint32_t readings = 0;
  std::uint32_t cycles = 0;
  std::uint32_t lastCycle = 0;
  std::uint16_t base = 0;        // the card's, as the last reading has it
  std::uint16_t rangesSeen = 0;  // bit n set: range code n was read on
  Bus bus;                       // every byte of the run
  Bus cycleBus;                  // every byte of the cycle under way
  Moment firstSeen, cycleSeen;   // when the first cycle and the one under way began
  Moment lastSeen;               // the last reading
  // The cycles, before the one under way, each data line was stuck at 1 in, and at 0 (by
  // whether +0 is the high byte, which decides where the inputs cross a line), where the
  // cycle's readings would have moved it.
  Held stuckOne[2][kLines];
  Held stuckZero[2][kLines];
  // The lowest and highest reading of the cycle under way, in each table (by ByteOrder):
  // a line is stuck in a cycle only where that cycle's readings would have moved it.
  std::uint16_t cycleLow[kByteOrders] = {};
  std::uint16_t cycleHigh[kByteOrders] = {};
  bool cycleRead[kByteOrders] = {};
};

// Some 150 KB: a program keeps its tally in static storage, as a scan asks for no memory.
class Tally {
 public:
  explicit Tally(const Limits& limits = Limits{}) : limits_(limits) {}

  // Forgets every reading taken so far; the limits and the card's label stay as they were
  // set.
  void Reset();

  // Names the card the readings are of: its label, "" (or nullptr) for none; cut to the
  // label's room.
  void Name(const char* label);
  const char* Label() const { return label_; }

  // The limits the readings are judged against from now on; set before the first reading.
  void SetLimits(const Limits& limits);
  const Limits& LimitsInForce() const { return limits_; }
  // The move a channel's reading jumps by: more than this, in counts.
  unsigned JumpOf(int channel) const;

  // Takes one reading of scan cycle `cycle` into the counts. Readings of one cycle share
  // its number, the next cycle's is one more, and readings on different ranges are not
  // compared for noise.
  void Add(const Reading& reading, std::uint32_t cycle, const Moment& when = {});

  // The counts of every reading since Reset.
  const Counts& Tallied() const { return counts_; }

  // The cycles data line `line` was stuck at `value` in, the cycle under way included.
  Held StuckHeld(int line, int value, bool highFirst) const;

 private:
  void AddMove(TableTally& table, ChannelTally& channel, const Reading& r, std::uint32_t cycle);
  void AddVolts(ChannelTally& channel, const Reading& r);
  void AddToChannel(ChannelTally& channel, const Reading& r);
  bool AddJump(ChannelTally& channel, const Reading& r, unsigned size, int move);
  void AddCounts(ChannelTally& channel, const Reading& r);
  bool CycleCrosses(int line, int value, bool highFirst) const;
  void JudgeCycle(Held one[2][kLines], Held zero[2][kLines]) const;
  void BeginCycle(const Moment& when);

  Counts counts_;
  char label_[kLabelSize] = "";
  Limits limits_;
};

}  // namespace kestrawl::verdict
