#include "card/card.hpp"

#include <cstring>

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

void WriteRegister(uint offset, uint value) {
  ports::outportb(static_cast<uint>(base + offset), static_cast<std::uint8_t>(value & 0xFF));
}

std::uint8_t ReadRegister(uint offset) {
  return ports::inportb(static_cast<uint>(base + offset));
}

}  // namespace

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
