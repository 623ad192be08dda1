// The verdict's findings as data: what a tally says about the card, found once from the
// tally handed in and worded by whoever shows them, the limits it was judged by with them. The byte
// order that is plausible with the figures it stands on, and a list of findings, each with its kind
// and the channels or the data line it names, the cycles it held in and its figures: an empty bus,
// stuck data lines and what they bring with them, inputs at full scale or zero, inputs that jump,
// noisy inputs, inputs outside a test bench's window, a channel tag in the low bits. A fault that
// holds in some cycles only is a finding as much as one that holds in all: an intermittent one.
#pragma once

#include <cstdint>

#include "card/limits.hpp"
#include "card/reading.hpp"
#include "verdict/tally.hpp"

namespace kestrawl::verdict {

// The verdict on the byte order: one of the two tables of the screen, register +0 taken as
// the high byte (the left one) or as the low byte, the card manual's order (the right one),
// or neither.
enum class Order { kUndecided, kHighFirst, kManual };

// A right order's reading moves by the input's noise, a count or a few, from one cycle to
// the next; a wrong order's by a step of its low nibble's bits, 256 counts or more. The
// noise tells the orders apart where one table's median move is at most kQuietMove and the
// other's at least kJumpyMove; a median between the two decides nothing.
constexpr unsigned kQuietMove = 15;
constexpr unsigned kJumpyMove = 64;

// What a table's words say of its byte order: their low four bits, and how far its
// readings move from one cycle to the next.
struct TableFigures {
  std::uint32_t words = 0;
  std::uint32_t nibbleSet = 0;    // words with any of their low four bits set
  std::uint32_t comparisons = 0;  // readings compared with the last cycle's, on one range
  std::uint32_t moves = 0;        // of them, those that differ
  unsigned median = 0;            // of the sizes of those moves
  bool NibbleZero() const { return words > 0 && nibbleSet == 0; }
};

enum class Kind : std::uint8_t {
  kEmptyBus,      // every byte read FF: no card answers
  kStuckLine,     // a data line reads `value` in every byte (of the cycles held)
  kFullScale,     // `channels` of `table` at full scale (in the cycles held)
  kZero,          // ... at zero
  kNibbleSpoilt,  // a stuck line among the low four bits: they cannot tell the order
  kTag,           // the low four bits of every word of `table` are the channel's number
  kJumps,         // `channels` jump by far more than their noise, in the cycles held
  kNoisy,         // `channels` move from cycle to cycle by more than their noise limit
  kOutside,       // the one channel of `channels` read outside its window
  // A note, not a fault: data line `line` read `value` throughout, but every reading lies
  // where that line reads so; only an input on its other side would tell.
  kUnmovedLine,
  kFrozen,         // `channels` never moved while the others did
  kDeadConverter,  // every channel read one steady code (`bit` holds none; see figures)
  kMissingCode,    // reading bit `bit` never read 1 on `channels`, their readings across it
  kRangeIgnored,   // the same counts on ranges of different span
  kDrift,          // `channels` follow one steady trend over the run, `rate` volts a cycle
  kSelectLine,     // channel-select line `line` stuck at `value`: `channels` read across it
  kSwapped,        // the two channels of `channels` read each other's inputs
  kPrevious,       // `channels` read the input of the channel before each
  kShorted,        // the two channels of `channels` read the mean of their inputs
  kGainOffset,     // every channel off by one factor `gain` and one offset `offset` volts
};

struct Finding {
  Kind kind = Kind::kEmptyBus;
  // The channels it names, one bit each; a stuck line names every channel read, as every
  // reading passes through it.
  std::uint64_t channels = 0;
  ByteOrder table = ByteOrder::kManual;  // the table those channels are read in
  std::uint8_t line = 0;                 // kStuckLine: the data line, +0 bit 0 as 0
  std::uint8_t value = 0;                // kStuckLine: what it reads
  // What a stuck line brings with it, said with the line rather than as a finding of its
  // own: channels it puts at a rail, low bits it spoils.
  bool consequence = false;
  // The cycles it held in; one that held in some of them only is intermittent.
  Held held{};
  bool intermittent = false;
  bool note = false;            // said, but not a fault: the answer stands without it
  std::uint8_t bit = 0;         // kMissingCode: the reading's bit
  std::uint16_t code = 0;       // kDeadConverter: the code every channel read
  double gain = 1, offset = 0;  // kGainOffset
  double rate = 0;              // kDrift: volts a cycle
};

// A channel's figures, in the table the findings on channels are read in.
struct ChannelFigures {
  bool seen = false;
  std::uint16_t noise = 0;     // the median move, kNoiseBins for one above kMostNoiseLimit
  std::uint32_t compared = 0;  // the moves it is the median of
  std::uint16_t limit = 0;     // the noise limit in force
  unsigned jump = 0;           // a move above this is a jump
  Window window{};
  std::uint32_t outside = 0;       // readings outside the window
  double lowest = 0, highest = 0;  // volts
  double mean = 0;                 // volts, over every reading
  std::uint16_t lowestCount = 0, highestCount = 0;
  std::uint32_t above = 0;  // moves above the limit
  bool judged = false;      // enough moves to judge its noise
  std::uint32_t steps = 0;  // moves far beyond the noise that held
};

// A channel's noise is judged once it has this many moves: no fewer could show a median
// above the limit at kNoiseChance, and a handful of large moves is no verdict of noisy.
constexpr std::uint32_t kLeastMoves = 10;
// The chance that a channel whose true median move is at its limit is called noisy; one
// whose median is below it, less.
constexpr double kNoiseChance = 1e-3;

// The stuck lines (one a line: at 1, else at 0, in every cycle or in some), what they bring
// (full scale, zero, the low bits spoilt), full scale and zero on every cycle, each
// channel's intermittent full scale, zero and jumps, noise, each channel outside its
// window, and the tags of both tables.
// and the modes of failure the readings and the windows show (at most one a kind, a
// missing code one a bit).
constexpr int kMostFindings = kLines + 3 + 2 + 4 * kChannels + 1 + kByteOrders + 24;

// What the answer is, for a script: a pass, the card in the manual's byte order and every
// channel read inside a bench's window with its noise judged; no fault found, where
// something could not be checked (the values without windows, the noise with too few
// cycles); a setting or a model other than the manual's and nothing wrong (the other byte
// order, a channel tag); the byte order undecided with nothing wrong found; a fault of the
// card or its installation (no card at the address among them); nothing read at all.
enum class Answer { kPass, kNoFaultFound, kSetting, kUndecided, kFault, kUnread };

// What the answer rests on: what was checked, one bit each.
enum Checked : unsigned {
  kCheckedValues = 1,     // every channel read had a bench's window
  kCheckedNoise = 2,      // every channel read had enough moves to judge its noise
  kCheckedSelection = 4,  // the windows tell the channels' inputs apart
  kCheckedRanges = 8,     // more than one span was read
};

struct Findings {
  std::uint32_t readings = 0;
  std::uint32_t cycles = 0;
  std::uint16_t base = 0;                         // the card's, as the last reading has it
  char label[kLabelSize] = "";                    // the card's name, "" for none
  std::uint16_t usualNoise = kDefaultNoiseLimit;  // the noise limit of a channel not set alone
  char windowsFile[256] = "";  // the limits' windows file, "" for none, and its digest
  std::uint64_t windowsDigest = 0;
  Order order = Order::kUndecided;
  Order nibble = Order::kUndecided;  // what the low four bits say, and the noise
  Order noise = Order::kUndecided;
  TableFigures tables[kByteOrders];    // by ByteOrder
  ChannelFigures channels[kChannels];  // in the order Plausible() gives
  Moment firstSeen, lastSeen;          // when the first cycle began, and the last reading
  // In the order standard error says them: the stuck lines with what they bring, then the
  // inputs, then the tags. An empty bus is the only finding where there is one.
  Finding list[kMostFindings];
  int count = 0;

  // No card answers: every byte read FF, the one finding.
  bool EmptyBus() const { return count > 0 && list[0].kind == Kind::kEmptyBus; }
  std::uint16_t ranges = 0;     // bit n set: range code n was read on
  std::uint8_t rangeShown = 0;  // the lowest of them: the one a note's volts are on
  unsigned checked = 0;         // Checked's bits
  // The findings besides the byte order, consequences and notes not counted.
  int Faults() const;
  // The card is as its manual says and nothing is wrong with it.
  bool Good() const { return order == Order::kManual && Faults() == 0; }
  // What kind of answer the findings make.
  Answer Answered() const;
  // The order the findings on channels are read in: the plausible one, the manual's when
  // undecided.
  ByteOrder Plausible() const;
};

// What the readings `tally` took since its Reset say.
Findings Find(const Tally& tally);

// Whether `finding` names channel `channel`.
bool Names(const Finding& finding, int channel);

}  // namespace kestrawl::verdict
