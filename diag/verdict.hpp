// The verdict: what the readings of a run say about the card. It owns the tallies taken
// over every reading of both tables (module-wide, fixed in size however long the run) and
// turns them, at the end, into a few lines: which byte order is plausible and why, and the
// faults that show in the bytes themselves (an empty bus, stuck data lines, inputs at full
// scale or zero, a channel tag in the low bits).
#pragma once

#include <cstdint>

namespace kestrawl::verdict {

// The two tables of the screen: register +0 taken as the high byte (the left one), or as
// the low byte, the card manual's order (the right one).
constexpr int kHighFirst = 0;
constexpr int kManual = 1;

struct Reading {
  int table = kManual;
  int channel = 0;            // 0 to 47
  std::uint8_t first = 0;     // the byte read at +0
  std::uint8_t second = 0;    // the byte read at +1
  std::uint16_t word = 0;     // the two bytes in the table's order
  std::uint16_t reading = 0;  // the word's upper 12 bits
  std::uint32_t cycle = 0;    // readings of one scan cycle share it; the next cycle's is one more
  std::uint8_t range = 0;     // the range code in force: readings on different ranges
                              // are not compared for noise
};

enum class Order { kUndecided, kHighFirst, kManual };

struct Result {
  Order order = Order::kUndecided;
  bool faults = false;  // something besides the byte order was found
  // The card is as its manual says and nothing is wrong with it: the answer of --check.
  bool Good() const { return order == Order::kManual && !faults; }
};

// Forgets every reading taken so far.
void Reset();

// Takes one reading into the tallies.
void Add(const Reading& reading);

// Writes the verdict on every reading since Reset, one line a call of `line` (no line
// end), and returns it.
Result Write(void (*line)(const char* text));

}  // namespace kestrawl::verdict
