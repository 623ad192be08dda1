/*
 * Folds byte pairs into a running AND and OR per register, then classes each bit as constant or
 * varying to judge stuck lines.
 */
#include "verdict/bus.hpp"

namespace kestrawl::verdict {

namespace {

bool AlwaysZero(const Bus& bus, int reg, int bit) {
  return (bus.anyOnes[reg] >> bit & 1) == 0;
}
bool AlwaysOne(const Bus& bus, int reg, int bit) {
  return (bus.allOnes[reg] >> bit & 1) != 0;
}
bool Varies(const Bus& bus, int reg, int bit) {
  return !AlwaysZero(bus, reg, bit) && !AlwaysOne(bus, reg, bit);
}

bool ExpectedZero(const Bus& bus, int reg, int bit, bool highFirst) {
  if (WordBit(reg, bit, highFirst) >= 4) return false;
  int low = highFirst ? 1 : 0;
  // An OR of F0 gives 0 and exempts all four low bits; F1 gives 1, so bits 1 to 3 stay suspect.
  return bus.anyOnes[low] % 16 == 0;
}

}  // namespace

void Bus::Add(std::uint8_t first, std::uint8_t second) {
  allOnes[0] &= first;
  allOnes[1] &= second;
  anyOnes[0] |= first;
  anyOnes[1] |= second;
}

int WordBit(int reg, int bit, bool highFirst) {
  // With the high byte first, bit 3 of register 0 is word bit 11, and of register 1 word bit 3.
  bool low = (reg == 0) == !highFirst;
  return low ? bit : bit + 8;
}

// Also true before the first Add, since the AND starts at FF.
bool Empty(const Bus& bus) {
  return bus.allOnes[0] == 0xFF && bus.allOnes[1] == 0xFF;
}

bool StuckAtOne(const Bus& bus, int reg, int bit) {
  if (!AlwaysOne(bus, reg, bit)) return false;
  for (int b = 0; b < 8; ++b)
    if (b != bit && Varies(bus, reg, b)) return true;
  return false;
}

bool StuckAtZero(const Bus& bus, int reg, int bit, bool highFirst) {
  if (!AlwaysZero(bus, reg, bit) || ExpectedZero(bus, reg, bit, highFirst)) return false;
  int w = WordBit(reg, bit, highFirst);
  bool below = false, above = false;
  for (int r = 0; r < kRegisters; ++r)
    for (int b = 0; b < 8; ++b) {
      if (!Varies(bus, r, b)) continue;
      below = below || WordBit(r, b, highFirst) < w;
      above = above || WordBit(r, b, highFirst) > w;
    }
  // Word bits 0 and 15 never qualify, having no neighbour on one side.
  return below && above;
}

}  // namespace kestrawl::verdict
