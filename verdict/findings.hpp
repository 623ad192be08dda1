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
};

// The stuck lines (one a line: at 1, else at 0, in every cycle or in some), what they bring
// (full scale, zero, the low bits spoilt), full scale and zero on every cycle, each
// channel's intermittent full scale, zero and jumps, noise, each channel outside its
// window, and the tags of both tables.
constexpr int kMostFindings = kLines + 3 + 2 + 4 * kChannels + 1 + kByteOrders;

// What the answer is, for a script: the card sound in the manual's byte order; a setting
// or a model other than the manual's and nothing wrong (the other byte order, a channel
// tag); the byte order undecided with nothing wrong found; a fault of the card or its
// installation (no card at the address among them).
enum class Answer { kSound, kSetting, kUndecided, kFault };

struct Findings {
  std::uint32_t readings = 0;
  std::uint32_t cycles = 0;
  std::uint16_t base = 0;                         // the card's, as the last reading has it
  char label[kLabelSize] = "";                    // the card's name, "" for none
  std::uint16_t usualNoise = kDefaultNoiseLimit;  // the noise limit of a channel not set alone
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
  // The findings besides the byte order, consequences not counted.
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
