// The limits of the card that its user meets: where it may sit in the I/O space, where it
// sits unless set otherwise, how many channels, data lines and ranges it has. Defined here once,
// for the dialogue, the command lines and the messages alike.
#pragma once

#include <cstdint>

namespace kestrawl {

// The card decodes its four registers anywhere in this part of the ISA I/O space.
constexpr std::uint16_t kLowestBase = 0x100;
constexpr std::uint16_t kHighestBase = 0x3F0;
constexpr std::uint16_t kDefaultBase = 0x200;
constexpr int kRegisterCount = 4;
// The last port a user may reach: the highest base's last register.
constexpr std::uint16_t kHighestPort = kHighestBase + kRegisterCount - 1;

constexpr int kChannels = 48;
// The data bus of +0 and +1, the converter's word: eight lines a register.
constexpr int kDataLines = 16;
// The reading is the converter word's upper 12 bits: 0 to this, an input at or beyond a
// range's ends reading one of the two.
constexpr std::uint16_t kFullScale = 0x0FFF;
constexpr int kRangeCount = 9;
constexpr int kLongestRangeName = 7;  // "\3610.625V", the plus-minus sign one character

// A card is named by its user's label (a serial number, an asset tag): at most this many
// characters of UTF-8, and room for them, four bytes each at most, and a terminator.
constexpr int kMostLabel = 64;
constexpr int kLabelSize = 4 * kMostLabel + 1;

}  // namespace kestrawl
