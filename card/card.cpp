#include "card/card.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "card/reading.hpp"
#include "platform/ports.hpp"
#include "platform/timing.hpp"

namespace kestrawl {

uint base = kDefaultBase;
uint channel = 0;
uint whatgain = 0;
char gain[kGainSize] = "This string holds the range value";
std::uint8_t LSB = 0;
std::uint8_t MSB = 0;
uint counts = 0;

namespace {

// Bipolar ranges halve from +-5 V on the even codes, unipolar ones from 0-10 V on the odd
// codes; code 8 is +-10 V. \361 (0xF1, octal so that no digit after it joins the escape)
// is the plus-minus sign of code page 437.
constexpr const char* kRangeNames[kRangeCount] = {
    "\3615V", "0-10V",      "\3612.5V", "0-5V",    "\3611.25V",
    "0-2.5V", "\3610.625V", "0-1.25V",  "\36110V",
};

// The same nine ranges' spans, in the table's order.
constexpr RangeSpan kRangeSpans[kRangeCount] = {
    {-5.0, 5.0}, {0.0, 10.0},     {-2.5, 2.5}, {0.0, 5.0},    {-1.25, 1.25},
    {0.0, 2.5},  {-0.625, 0.625}, {0.0, 1.25}, {-10.0, 10.0},
};
constexpr double kCodes = 4096.0;  // the 12-bit reading's steps

// The "Now:" line pads every name to the longest, so a shorter one never shows the tail of
// a longer one; the padding must hold them all.
constexpr bool NamesFitThePadding() {
  std::size_t longest = 0;
  for (const char* name : kRangeNames)
    longest = std::max(longest, std::char_traits<char>::length(name));
  return longest == static_cast<std::size_t>(kLongestRangeName);
}
static_assert(NamesFitThePadding());

void WriteRegister(uint offset, uint value) {
  ports::outportb(static_cast<uint>(base + offset), static_cast<std::uint8_t>(value & 0xFF));
}

std::uint8_t ReadRegister(uint offset) {
  return ports::inportb(static_cast<uint>(base + offset));
}

}  // namespace

const char* RangeName(uint code) {
  return code < kRangeCount ? kRangeNames[code] : nullptr;
}

const RangeSpan* SpanOf(uint code) {
  return code < kRangeCount ? &kRangeSpans[code] : nullptr;
}

double Volts(const RangeSpan& span, uint reading) {
  return span.low + reading * (span.high - span.low) / kCodes;
}

void StartConv() {
  WriteRegister(kDataSecond, 0);
}

void SetChannel(uint CH) {
  WriteRegister(kChannelReg, CH);
  channel = CH;
}

void SetGain(uint GAIN) {
  whatgain = GAIN & 0xFF;
  WriteRegister(kRangeReg, whatgain);
  if (const char* name = RangeName(whatgain)) {
    std::strncpy(gain, name, kGainSize - 1);
    gain[kGainSize - 1] = '\0';
  }
}

uint GetConv(int bLikeManual, int Delay) {
  LSB = ReadRegister(kDataFirst);
  if (Delay) timing::delay(1);
  MSB = ReadRegister(kDataSecond);
  counts = Word(LSB, MSB, OrderOf(bLikeManual));
  return ReadingOf(counts);
}

}  // namespace kestrawl
