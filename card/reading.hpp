// One reading as the card gave it, the two byte orders it may be taken in, and a scan
// cycle of readings. A reading is filled from the card state right after GetConv; a cycle
// is what the scan hands on, whole and once, to the recording, the verdict and the
// screen. The orders' names are written here once, for the recordings, the verdict and the
// simulator's options alike.
#pragma once

#include <cstdint>

#include "card/card.hpp"

namespace kestrawl {

// How GetConv combines the two data bytes (its bLikeManual): register +0 as the high byte,
// or as the low byte, the order the card's manual gives.
enum class ByteOrder : std::uint8_t { kHighFirst, kManual };
constexpr int kByteOrders = 2;

// A byte order's names: in a recording and in the verdict, and as the simulator's
// --byte-order word for a card that puts its bytes in that order.
struct ByteOrderName {
  ByteOrder order;
  const char* name;      // "high-first", "manual"
  const char* cardWord;  // "swapped", "manual"
};
// Both orders, in ByteOrder's order.
inline constexpr ByteOrderName kByteOrderNames[kByteOrders] = {
    {ByteOrder::kHighFirst, "high-first", "swapped"},
    {ByteOrder::kManual, "manual", "manual"},
};

const char* NameOf(ByteOrder order);
// The order a bLikeManual flag asks GetConv for.
ByteOrder OrderOf(int bLikeManual);

// The word two data bytes make in `order`: the byte at +0 is `first`, at +1 `second`.
uint Word(std::uint8_t first, std::uint8_t second, ByteOrder order);
// The 12-bit reading a word holds: its upper 12 bits.
uint ReadingOf(uint word);

struct Reading {
  std::uint8_t channel = 0;
  std::uint8_t first = 0;   // LSB: the byte read at +0
  std::uint8_t second = 0;  // MSB: the byte read at +1
  uint word = 0;            // counts: the two bytes in `order`
  uint reading = 0;         // what GetConv returned
  std::uint8_t range = 0;   // the range code in force
  uint base = 0;            // the card's base address
  ByteOrder order = ByteOrder::kManual;
  bool operator==(const Reading&) const = default;
};

// The reading the last GetConv(bLikeManual, Delay) took, from the card state.
Reading LastReading(int bLikeManual);

// One scan cycle: every channel read in both orders, in the order they were read, each with
// the moment it was taken. The range and the base it was read on are its readings'.
constexpr int kCycleReadings = kByteOrders * kChannels;
struct Cycle {
  std::uint32_t number = 0;  // from 1; 0 before the first
  int count = 0;             // the readings taken so far
  Reading readings[kCycleReadings];
  std::uint64_t micros[kCycleReadings];  // when each was taken, by the host's steady clock

  // A new cycle, `number`, with no reading yet.
  void Begin(std::uint32_t next) {
    number = next;
    count = 0;
  }
  void Add(const Reading& reading, std::uint64_t at) {
    if (count == kCycleReadings) return;
    readings[count] = reading;
    micros[count++] = at;
  }
};

}  // namespace kestrawl
