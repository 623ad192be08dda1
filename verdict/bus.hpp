// The data lines as the bytes on the bus show them: the bits every byte at +0 and +1 has
// read 1 and those some byte has, over a cycle or a whole run, and what they say of a line
// stuck at 1 or at 0. The tallies judge each cycle by them, the findings the whole run.
#pragma once

#include <cstdint>

#include "card/limits.hpp"

namespace kestrawl::verdict {

constexpr int kRegisters = 2;  // +0 and +1, the data bytes
constexpr int kLines = kDataLines;
static_assert(kLines == kRegisters * 8);

struct Bus {
  std::uint8_t allOnes[kRegisters] = {0xFF, 0xFF};  // AND of every byte read there
  std::uint8_t anyOnes[kRegisters] = {0, 0};        // OR of every byte read there
  void Add(std::uint8_t first, std::uint8_t second);
};

// Where a data line's bit stands in the word when +0 is the high byte or the low one.
int WordBit(int reg, int bit, bool highFirst);

// Every byte read FF: no card answers.
bool Empty(const Bus& bus);
// A line that always reads 1 while the other lines of its register vary.
bool StuckAtOne(const Bus& bus, int reg, int bit);
// A line that never reads 1 where the inputs cross it: a line above it and one below it in
// the word both vary. A word's low four bits all zero are a left-justified code's, and the
// top lines of inputs that stay low never read 1 either: neither is a fault.
bool StuckAtZero(const Bus& bus, int reg, int bit, bool highFirst);

}  // namespace kestrawl::verdict
