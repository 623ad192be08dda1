// The range table: the nine ranges' names and spans, and the volts a reading stands for.
// Apart from the registers, so that a program that only reads recordings needs no ports.
#include <algorithm>
#include <string>

#include "card/card.hpp"

namespace kestrawl {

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
constexpr double kCodes = kFullScale + 1.0;  // the 12-bit reading's steps

// The "Now:" line pads every name to the longest, so a shorter one never shows the tail of
// a longer one; the padding must hold them all.
constexpr bool NamesFitThePadding() {
  std::size_t longest = 0;
  for (const char* name : kRangeNames)
    longest = std::max(longest, std::char_traits<char>::length(name));
  return longest == static_cast<std::size_t>(kLongestRangeName);
}
static_assert(NamesFitThePadding());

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

}  // namespace kestrawl
