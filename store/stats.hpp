// Each channel's statistics on each range it was read on, in both byte orders, for the
// test record: how many readings, the lowest, highest and mean in volts, the median move
// from one cycle to the next (the verdict's measure of noise, here a range at a time) and
// the cycles at a rail. Module state of a fixed size, taken a reading at a time as the
// verdict's tallies are, and cleared only where it was used.
#pragma once

#include <cstdint>
#include <vector>

#include "card/reading.hpp"
#include "store/record.hpp"

namespace store::stats {

// Forgets every reading taken so far.
void Reset();

// Takes one reading of scan cycle `cycle` (readings of one cycle share its number).
void Add(const kestrawl::Reading& reading, std::uint32_t cycle);

// The statistics of every channel and range read in `order`, by channel then range.
std::vector<ChannelRecord> Of(kestrawl::ByteOrder order);

}  // namespace store::stats
