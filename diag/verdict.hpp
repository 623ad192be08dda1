// The verdict: what the readings of a run say about the card. It owns the tallies taken
// over every reading of both tables (module-wide, fixed in size however long the run) and
// turns them, at the end, into a few lines: which byte order is plausible and why, and the
// faults that show in the bytes themselves (an empty bus, stuck data lines, inputs at full
// scale or zero, a channel tag in the low bits).
#pragma once

#include <cstdint>

#include "card/reading.hpp"

namespace kestrawl::verdict {

// The verdict on the byte order: one of the two tables of the screen, register +0 taken as
// the high byte (the left one) or as the low byte, the card manual's order (the right one),
// or neither.
enum class Order { kUndecided, kHighFirst, kManual };

struct Result {
  Order order = Order::kUndecided;
  bool faults = false;  // something besides the byte order was found
  // The card is as its manual says and nothing is wrong with it: the answer of --check.
  bool Good() const { return order == Order::kManual && !faults; }
};

// Forgets every reading taken so far.
void Reset();

// Takes one reading of scan cycle `cycle` into the tallies. Readings of one cycle share its
// number, the next cycle's is one more, and readings on different ranges are not compared
// for noise.
void Add(const kestrawl::Reading& reading, std::uint32_t cycle);

// Writes the verdict on every reading since Reset, one line a call of `line` (no line
// end), and returns it. Every line is at most 79 columns; the first alone answers.
Result Write(void (*line)(const char* text));

// The verdict so far in a few short lines, for the screen's gap between the two tables:
// the byte order with an arrow to its table, an empty bus, the lines and channels flagged.
constexpr int kBriefLines = 6;
constexpr int kBriefWidth = 19;
using BriefLine = char[kBriefWidth + 1];
// Fills `lines` (none before the first reading) and returns how many it filled.
int Brief(BriefLine lines[kBriefLines]);

// What the verdict finds on one channel, in the byte order it finds plausible (the
// manual's when undecided), in a few words for a chart's caption ("full scale on every
// cycle"); nullptr where it finds nothing. A stuck data line is named on every channel, as
// every reading passes through it. Valid until the next call.
const char* Finding(int channel);

}  // namespace kestrawl::verdict
