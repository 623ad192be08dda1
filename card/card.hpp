// The card layer: the only code that touches the analog-input card. It owns the card
// state (one module-wide set of variables, alive for the whole run), the register map and
// the range table, and reaches the card's four registers only through the platform's
// byte-wide port read and write.
#pragma once

#include <cstdint>

#include "card/limits.hpp"

namespace kestrawl {

// The card state's numbers are 16 bits wide, as the PC's I/O port addresses are; the
// card's registers themselves are a byte each.
using uint = std::uint16_t;

// Register offsets from base.
constexpr uint kDataFirst = 0;   // read: first data byte (LSB)
constexpr uint kDataSecond = 1;  // read: second data byte (MSB); write: start a conversion
constexpr uint kChannelReg = 2;  // write: channel number
constexpr uint kRangeReg = 3;    // write: range code

constexpr int kGainSize = 34;  // gain buffer, terminator included

extern uint base;             // I/O port of register +0
extern uint channel;          // whole value last passed to SetChannel
extern uint whatgain;         // low 8 bits of the range code last passed to SetGain
extern char gain[kGainSize];  // display name of the current range (CP437)
extern std::uint8_t LSB;      // byte last read from base+0
extern std::uint8_t MSB;      // byte last read from base+1
extern uint counts;           // word last formed from LSB and MSB

// Display name of a range code, or nullptr for a code the card's table does not hold.
const char* RangeName(uint code);

// The input span of a range, in volts. A reading stands for low + reading * (high - low) /
// 4096: bipolar ranges are coded in offset binary (0x800 is 0 V), unipolar ones in straight
// binary.
struct RangeSpan {
  double low;
  double high;
};
// The span of a range code, or nullptr for a code the card's table does not hold.
const RangeSpan* SpanOf(uint code);
// The input voltage a 12-bit reading stands for on `span`.
double Volts(const RangeSpan& span, uint reading);

void StartConv();
void SetChannel(uint CH);
void SetGain(uint GAIN);
// Reads both data bytes (+0 first), combines them in the manual's order (LSB | MSB << 8)
// when bLikeManual is set and high byte first otherwise, and returns the upper 12 bits.
// A non-zero Delay waits 1 ms between the two reads.
uint GetConv(int bLikeManual, int Delay);

}  // namespace kestrawl
