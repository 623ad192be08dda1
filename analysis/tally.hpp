// The verdict's tallies: every reading of both tables taken into counts of a fixed size
// (module-wide, the same size however long the run): each channel's last reading and
// whether it has always been at a rail or carried its tag, each table's moves from cycle to
// cycle, and the bits every byte on the bus has shown.
#pragma once

#include <cstdint>

#include "card/limits.hpp"
#include "card/reading.hpp"

namespace kestrawl::verdict {

constexpr int kCodes = kFullScale + 1;
constexpr int kRegisters = 2;  // +0 and +1, the data bytes
constexpr int kLines = kRegisters * 8;
constexpr unsigned kNibble = 0x000F;  // a word's low four bits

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
  TableTally tables[kByteOrders];  // by ByteOrder
  std::uint32_t readings = 0;
  std::uint32_t cycles = 0;
  std::uint32_t lastCycle = 0;
  std::uint16_t base = 0;                           // the card's, as the last reading has it
  std::uint8_t allOnes[kRegisters] = {0xFF, 0xFF};  // AND of every byte read there
  std::uint8_t anyOnes[kRegisters] = {0, 0};        // OR of every byte read there
};

// Forgets every reading taken so far (the card's label stays as it was named).
void Reset();

// Names the card the readings are of: its label, "" (or nullptr) for none; cut to the
// label's room.
void Name(const char* label);
const char* Label();

// Takes one reading of scan cycle `cycle` into the tallies. Readings of one cycle share its
// number, the next cycle's is one more, and readings on different ranges are not compared
// for noise.
void Add(const Reading& reading, std::uint32_t cycle);

// The tallies of every reading since Reset.
const Tally& Tallied();

}  // namespace kestrawl::verdict
