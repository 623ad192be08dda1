// The scan loop: every second, the range menu, one key, and all 48 channels read twice,
// once in each byte order, in two tables side by side.
#include "analysis/findings.hpp"
#include "analysis/tally.hpp"
#include "card/card.hpp"
#include "card/reading.hpp"
#include "diag/diag.hpp"
#include "diag/scan_layout.hpp"
#include "platform/console/console.hpp"
#include "platform/keyboard.hpp"
#include "platform/recording/recording.hpp"
#include "platform/timing.hpp"

namespace kestrawl {

namespace {

constexpr int kMenuColumn = 70;
constexpr int kMenuFirstRow = 2;
constexpr int kNowRow = 13;
constexpr unsigned kCyclePause = 1000;
constexpr unsigned kConversionPause = 1;

std::uint32_t cycle = 0;  // the cycle under way, from 1

// Hands the reading GetConv just took to the verdict, and to the recording when the run
// keeps its readings.
void Keep(int bLikeManual, Readings readings) {
  Reading r = LastReading(bLikeManual);
  verdict::Add(r, cycle);
  if (readings == Readings::kKept) recording::Take(r, cycle);
}

// A line for each range of the card's table, under the key that selects it, then ESC's.
void DrawMenu() {
  int row = kMenuFirstRow;
  for (uint code = 0; code < kRangeCount; ++code) {
    console::gotoxy(kMenuColumn, row++);
    console::print("%c: %s\n", 'a' + code, RangeName(code));
  }
  console::gotoxy(kMenuColumn, row);
  console::print("ESC: exit\n");
}

// At most one key code per cycle; none leaves `a` as it is.
int PollKey(int a) {
  if (keyboard::kbhit()) a = keyboard::getch();
  return console::toupper(a);
}

void ApplyRangeKey(int a) {
  if (a >= 'A' && a <= 'I') SetGain(static_cast<uint>(a - 'A'));
}

// Padded to the longest range name, so that a shorter name never shows the tail of the
// longer one it replaces.
void DrawNow() {
  console::gotoxy(kMenuColumn, kNowRow);
  console::print("Now:%-*s", kLongestRangeName, gain);
}

// A table row as "%02d %02X %02X %04X %04X" prints it, made without the formatter, which
// costs more than the rest of the row's work and runs 96 times a cycle. Every field fits
// its width: channels are below 100, the bytes 8 bits and the words 16.
constexpr char kHexDigits[] = "0123456789ABCDEF";

char* PutHex(char* at, unsigned value, int digits) {
  for (int i = digits - 1; i >= 0; --i) {
    at[i] = kHexDigits[value & 0xF];
    value >>= 4;
  }
  at[digits] = ' ';
  return at + digits + 1;
}

void PrintRow(uint channelNumber, uint word) {
  char row[kRowLength + 1];
  row[0] = static_cast<char>('0' + channelNumber / 10 % 10);
  row[1] = static_cast<char>('0' + channelNumber % 10);
  row[2] = ' ';
  char* at = PutHex(row + 3, LSB, 2);
  at = PutHex(at, MSB, 2);
  at = PutHex(at, counts, 4);
  PutHex(at, word, 4);
  console::printn(row, kRowLength);
}

void DrawTable(int column, const char* title, int bLikeManual, Readings readings) {
  console::gotoxy(column, 1);
  console::print("%s", title);
  console::gotoxy(column, 2);
  console::print("CH +0 +1 raw  >>4");
  for (uint i = 0; i < kChannels; ++i) {
    SetChannel(i);
    StartConv();
    timing::delay(kConversionPause);
    uint cnt = GetConv(bLikeManual, 0);
    if (readings != Readings::kShown) Keep(bLikeManual, readings);
    console::gotoxy(column, i + kFirstDataRow);
    PrintRow(i, cnt);
  }
}

// The verdict so far, in the gap between the tables, each line padded to the gap's width so
// that a shorter line leaves nothing of a longer one it replaces.
void DrawLiveVerdict() {
  GapLine lines[kGapLines];
  int count = Brief(verdict::Find(), lines);
  for (int i = 0; i < kGapLines; ++i) {
    console::gotoxy(kGapColumn, kGapFirstRow + i);
    console::print("%-*s", kGapWidth, i < count ? lines[i] : "");
  }
}

void DrawTables(Readings readings, Verdict shown) {
  ++cycle;
  DrawNow();
  DrawTable(kLeftColumn, "(+0<<8) | +1 mode", 0, readings);
  DrawTable(kRightColumn, "+0 | (+1<<8) mode", 1, readings);
  if (shown == Verdict::kLive) DrawLiveVerdict();
}

}  // namespace

// The last cycle's readings go out at the start of the one-second pause, a whole cycle
// at once, so that what stops the program leaves only whole cycles behind.
bool ScanLoop(Readings readings, Verdict shown) {
  int a = 0;
  cycle = 0;
  recording::Begin();
  for (;;) {
    DrawMenu();
    if (!recording::WriteCycle()) return false;
    timing::delay(kCyclePause);
    a = PollKey(a);
    ApplyRangeKey(a);
    if (a == keyboard::kEsc) return true;
    a = 0;
    DrawTables(readings, shown);
  }
}

bool ScanCycles(std::uint32_t cycles) {
  cycle = 0;
  recording::Begin();
  for (std::uint32_t n = 0; n < cycles; ++n) {
    DrawMenu();
    if (!recording::WriteCycle()) return false;
    timing::delay(kCyclePause);
    DrawTables(Readings::kKept, Verdict::kAtTheEnd);
  }
  return recording::WriteCycle();
}

}  // namespace kestrawl
