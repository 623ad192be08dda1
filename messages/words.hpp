// Words made from the constants they name, at compile time: a help line, a message's limits
// ("100 to 3F0"), a key's letters. Each is a fixed buffer, so that naming a limit asks the
// heap for nothing, and no limit is typed in words beside the constant that holds it.
#pragma once

#include <cstdint>

namespace command_line {

struct Words {
  static constexpr int kSize = 192;  // room for the longest help line of an option
  char text[kSize] = {};
  int length = 0;

  // These words, then `more`.
  constexpr Words Put(const char* more) const {
    Words w = *this;
    while (*more != '\0' && w.length < kSize - 1) w.text[w.length++] = *more++;
    return w;
  }
  constexpr Words Put(char c) const {
    const char one[] = {c, '\0'};
    return Put(one);
  }
  // These words, then `value` in decimal or in upper-case hexadecimal.
  constexpr Words Put(std::uint64_t value, int radix) const {
    char reversed[24] = {};
    int n = 0;
    do {
      reversed[n++] = "0123456789ABCDEF"[value % static_cast<std::uint64_t>(radix)];
      value /= static_cast<std::uint64_t>(radix);
    } while (value > 0);
    Words w = *this;
    while (n > 0) w = w.Put(reversed[--n]);
    return w;
  }
  constexpr Words Decimal(std::uint64_t value) const { return Put(value, 10); }
  constexpr Words Hex(std::uint64_t value) const { return Put(value, 16); }
  // "100 to 3F0": a value's limits, in the radix it is written in.
  constexpr Words Span(std::uint64_t low, std::uint64_t high, int radix) const {
    return Put(low, radix).Put(" to ").Put(high, radix);
  }
};

}  // namespace command_line
