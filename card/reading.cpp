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

Reading LastReading(int bLikeManual) {
  Reading r;
  r.channel = static_cast<std::uint8_t>(channel);
  r.first = LSB;
  r.second = MSB;
  r.word = counts;
  r.reading = ReadingOf(counts);
  r.range = static_cast<std::uint8_t>(whatgain);
  r.base = base;
  r.order = OrderOf(bLikeManual);
  return r;
}

}  // namespace kestrawl
