// The byte orders and the words they make: pure logic, which a program that only reads
// recordings links without the card state (LastReading, which reads it, is in card.cpp).
#include "card/reading.hpp"

namespace kestrawl {

const char* NameOf(ByteOrder order) {
  return kByteOrderNames[static_cast<int>(order)].name;
}

ByteOrder OrderOf(int bLikeManual) {
  return bLikeManual ? ByteOrder::kManual : ByteOrder::kHighFirst;
}

uint Word(std::uint8_t first, std::uint8_t second, ByteOrder order) {
  return order == ByteOrder::kManual ? static_cast<uint>(first | (second << 8))
                                     : static_cast<uint>((first << 8) | second);
}

uint ReadingOf(uint word) {
  return static_cast<uint>(word >> 4);
}

}  // namespace kestrawl
