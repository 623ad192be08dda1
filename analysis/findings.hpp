// The verdict's findings as data: what the tallies say about the card, found once from
// them and worded by whoever shows them. The byte order that is plausible with the figures
// it stands on, and a list of findings, each with its kind and the channels or the data
// line it names: an empty bus, stuck data lines and what they bring with them, inputs at
// full scale or zero, a channel tag in the low bits.
#pragma once

#include <cstdint>

#include "analysis/tally.hpp"
#include "card/limits.hpp"
#include "card/reading.hpp"

namespace kestrawl::verdict {

// The verdict on the byte order: one of the two tables of the screen, register +0 taken as
// the high byte (the left one) or as the low byte, the card manual's order (the right one),
// or neither.
enum class Order { kUndecided, kHighFirst, kManual };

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
  kStuckLine,     // a data line reads `value` in every byte
  kFullScale,     // `channels` of `table` at full scale on every cycle
  kZero,          // ... at zero on every cycle
  kNibbleSpoilt,  // a stuck line among the low four bits: they cannot tell the order
  kTag,           // the low four bits of every word of `table` are the channel's number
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
};

// The stuck lines, what they bring (full scale, zero, the low bits spoilt) and the tags of
// both tables.
constexpr int kMostFindings = kLines + 3 + kByteOrders;

struct Findings {
  std::uint32_t readings = 0;
  std::uint32_t cycles = 0;
  std::uint16_t base = 0;       // the card's, as the last reading has it
  char label[kLabelSize] = "";  // the card's name, "" for none
  Order order = Order::kUndecided;
  Order nibble = Order::kUndecided;  // what the low four bits say, and the noise
  Order noise = Order::kUndecided;
  TableFigures tables[kByteOrders];  // by ByteOrder
  // In the order standard error says them: the stuck lines with what they bring, then the
  // inputs, then the tags. An empty bus is the only finding where there is one.
  Finding list[kMostFindings];
  int count = 0;

  // No card answers: every byte read FF, the one finding.
  bool EmptyBus() const { return count > 0 && list[0].kind == Kind::kEmptyBus; }
  // The findings besides the byte order, consequences not counted.
  int Faults() const;
  // The card is as its manual says and nothing is wrong with it: the answer of --check.
  bool Good() const { return order == Order::kManual && Faults() == 0; }
  // The order the findings on channels are read in: the plausible one, the manual's when
  // undecided.
  ByteOrder Plausible() const;
};

// What the readings since Reset say.
Findings Find();

// Whether `finding` names channel `channel`.
bool Names(const Finding& finding, int channel);

}  // namespace kestrawl::verdict
