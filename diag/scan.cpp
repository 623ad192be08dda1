// The scan loop: every second, the range menu, one key, and all 48 channels read twice,
// once in each byte order, in two tables side by side: on the full screen, or on the
// compact one where the full one does not fit. The screen only moves where a row is
// drawn; the card is read in the same order, with the same pauses, on either.
#include <algorithm>
#include <cstdio>

#include "card/card.hpp"
#include "card/reading.hpp"
#include "console/console.hpp"
#include "diag/compact_layout.hpp"
#include "diag/diag.hpp"
#include "diag/scan_layout.hpp"
#include "platform/files/recording.hpp"
#include "platform/keyboard.hpp"
#include "platform/timing.hpp"
#include "verdict/findings.hpp"
#include "verdict/tally.hpp"

namespace kestrawl {

namespace {

constexpr unsigned kCyclePause = 1000;
constexpr unsigned kConversionPause = 1;

std::uint32_t cycle = 0;  // the cycle under way, from 1
Layout layout = Layout::kFull;

// A place on the screen, 1-based.
struct Place {
  int column;
  int row;
};

// The compact screen's six columns of channels, three an order.
int CompactColumn(int group) {
  int half = group < kCompactGroups ? kCompactLeftColumn : kCompactRightColumn;
  return half + group % kCompactGroups * kCompactGroupStep;
}

Place MenuPlace(int line) {
  if (layout == Layout::kFull) return Place{kMenuColumn, kMenuFirstRow + line};
  return Place{CompactColumn(line % kCompactMenuPerRow),
               kCompactMenuRow + line / kCompactMenuPerRow};
}

Place NowPlace() {
  return layout == Layout::kFull ? Place{kMenuColumn, kNowRow} : Place{1, kCompactNowRow};
}

Place ChannelPlace(int bLikeManual, uint i) {
  if (layout == Layout::kFull)
    return Place{bLikeManual ? kRightColumn : kLeftColumn, static_cast<int>(i) + kFirstDataRow};
  int group = bLikeManual * kCompactGroups + static_cast<int>(i) / kCompactGroupChannels;
  return Place{CompactColumn(group),
               kCompactFirstDataRow + static_cast<int>(i) % kCompactGroupChannels};
}

void GoTo(Place place) {
  console::gotoxy(place.column, place.row);
}

// The window cleared, and the characters right of it blanked in the colours they have
// (the full screen's Now: line reaches column 80, which the dialogue's window leaves out).
void ClearScreen() {
  console::clrscr();
  console::Rect w = console::Window();
  for (int row = w.top; row <= w.bottom && w.right < console::kColumns; ++row) {
    console::gotoxy(w.right - w.left + 1, row - w.top + 1);
    console::print("%*s", console::kColumns - w.right + 1, "");
  }
}

// The screen for the terminal as it is now; a new one starts from a cleared screen. True
// when the screen changed. Seen at the cycle's start and after its pause, so a resize takes
// at most the rest of the pause.
bool Relayout(options::Layout asked) {
  Layout wanted = ChooseLayout(asked);
  if (wanted == layout) return false;
  layout = wanted;
  ClearScreen();
  NeedFor(layout);
  return true;
}

// The cycle under way's readings, handed to the verdict once the recording holds them, so
// that the verdict counts the cycles the file holds however the run ends; each with the
// time of day its row gives it, so that a finding says when it held (none unrecorded).
Reading pending[2 * kChannels];
verdict::Moment pendingWhen[2 * kChannels];
int pendingCount = 0;

// Hands the reading GetConv just took to the recording when the run keeps its readings,
// and keeps it for the verdict.
void Keep(int bLikeManual, Readings readings) {
  Reading r = LastReading(bLikeManual);
  verdict::Moment when;
  if (readings == Readings::kKept) when.time = recording::Take(r, cycle);
  if (pendingCount < 2 * kChannels) {
    pending[pendingCount] = r;
    pendingWhen[pendingCount++] = when;
  }
}

void Commit(verdict::Tally& tally) {
  for (int i = 0; i < pendingCount; ++i) tally.Add(pending[i], cycle, pendingWhen[i]);
  pendingCount = 0;
}

// Writes the cycle read, and hands it to the verdict once a file holds it; a pipe's reader
// takes what it takes, so there the verdict has it first, also when a signal cuts a stalled
// write short. False when the write failed (reported).
bool WriteCycle(verdict::Tally& tally) {
  if (!recording::InAFile()) Commit(tally);
  bool written = recording::WriteCycle();
  if (written && recording::Held()) Commit(tally);
  pendingCount = 0;
  return written;
}

// A line for each range of the card's table, under the key that selects it, then ESC's.
void DrawMenu() {
  int line = 0;
  for (uint code = 0; code < kRangeCount; ++code) {
    GoTo(MenuPlace(line++));
    console::print("%c: %s\n", 'a' + code, RangeName(code));
  }
  GoTo(MenuPlace(line));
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
  GoTo(NowPlace());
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

// The full screen's row, or the compact screen's "CH WORD READ", without the two bytes.
void PrintRow(uint channelNumber, uint word) {
  char row[kRowLength + 1];
  row[0] = static_cast<char>('0' + channelNumber / 10 % 10);
  row[1] = static_cast<char>('0' + channelNumber % 10);
  row[2] = ' ';
  char* at = row + 3;
  if (layout == Layout::kFull) {
    at = PutHex(at, LSB, 2);
    at = PutHex(at, MSB, 2);
  }
  at = PutHex(at, counts, 4);
  PutHex(at, word, 4);
  console::printn(row, layout == Layout::kFull ? kRowLength : kCompactEntryLength);
}

// The title, and the header above each column of channels.
void DrawHeading(int bLikeManual, const char* title) {
  Place top = ChannelPlace(bLikeManual, 0);
  console::gotoxy(top.column, 1);
  console::print("%s", title);
  if (layout == Layout::kFull) {
    console::gotoxy(top.column, 2);
    console::print("CH +0 +1 raw  >>4");
    return;
  }
  for (int group = 0; group < kCompactGroups; ++group) {
    console::gotoxy(CompactColumn(bLikeManual * kCompactGroups + group), 2);
    console::print("CH raw  >>4");
  }
}

void DrawTable(const char* title, int bLikeManual, Readings readings) {
  DrawHeading(bLikeManual, title);
  for (uint i = 0; i < kChannels; ++i) {
    SetChannel(i);
    StartConv();
    timing::delay(kConversionPause);
    uint cnt = GetConv(bLikeManual, 0);
    if (readings != Readings::kShown) Keep(bLikeManual, readings);
    GoTo(ChannelPlace(bLikeManual, i));
    PrintRow(i, cnt);
  }
}

// The verdict so far, in the gap between the tables, each line padded to the gap's width so
// that a shorter line leaves nothing of a longer one it replaces.
void DrawLiveVerdict(const verdict::Tally& tally) {
  GapLine lines[kGapLines];
  int count = Brief(verdict::Find(tally), lines);
  for (int i = 0; i < kGapLines; ++i) {
    console::gotoxy(kGapColumn, kGapFirstRow + i);
    console::print("%-*s", kGapWidth, i < count ? lines[i] : "");
  }
}

// On the compact screen, the same lines in one, two blanks between them.
void DrawVerdictLine(const verdict::Tally& tally) {
  GapLine lines[kGapLines];
  int count = Brief(verdict::Find(tally), lines);
  char line[kCompactVerdictWidth + 1] = "";
  int length = 0;
  for (int i = 0; i < count && length < kCompactVerdictWidth; ++i) {
    int n = std::snprintf(line + length, sizeof line - static_cast<unsigned>(length), "%s%s",
                          i > 0 ? "  " : "", lines[i]);
    length = n < 0 ? length : std::min(length + n, kCompactVerdictWidth);
  }
  console::gotoxy(1, kCompactVerdictRow);
  console::print("%-*s", kCompactVerdictWidth, line);
}

// The verdict so far, once the cycle's readings are the verdict's.
void DrawVerdictSoFar(const verdict::Tally& tally) {
  if (layout == Layout::kFull)
    DrawLiveVerdict(tally);
  else
    DrawVerdictLine(tally);
}

void DrawTables(Readings readings) {
  ++cycle;
  DrawNow();
  DrawTable("(+0<<8) | +1 mode", 0, readings);
  DrawTable("+0 | (+1<<8) mode", 1, readings);
}

}  // namespace

// The last cycle's readings go out at the start of the one-second pause, a whole cycle
// at once, so that what stops the program leaves only whole cycles behind.
bool ScanLoop(verdict::Tally& tally, Readings readings, Verdict shown, options::Layout asked) {
  int a = 0;
  cycle = 0;
  pendingCount = 0;
  layout = ChooseLayout(asked);
  NeedFor(layout);
  recording::Begin();
  for (;;) {
    Relayout(asked);
    DrawMenu();
    if (!WriteCycle(tally)) return false;
    // Drawn once the cycle's readings are the verdict's.
    if (shown == Verdict::kLive && cycle > 0) DrawVerdictSoFar(tally);
    timing::delay(kCyclePause);
    a = PollKey(a);
    ApplyRangeKey(a);
    if (a == keyboard::kEsc) return true;
    a = 0;
    // A terminal resized in the pause gets its screen now, the menu with it.
    if (Relayout(asked)) DrawMenu();
    DrawTables(readings);
  }
}

bool ScanCycles(verdict::Tally& tally, std::uint32_t cycles, const std::uint8_t* ranges,
                int count) {
  cycle = 0;
  pendingCount = 0;
  layout = Layout::kFull;
  recording::Begin();
  for (int r = 0; r < count; ++r)
    for (std::uint32_t n = 0; n < cycles; ++n) {
      DrawMenu();
      if (!WriteCycle(tally)) return false;
      timing::delay(kCyclePause);
      if (ranges != nullptr) SetGain(ranges[r]);
      DrawTables(Readings::kKept);
    }
  return WriteCycle(tally);
}

bool ScanCycles(verdict::Tally& tally, std::uint32_t cycles) {
  return ScanCycles(tally, cycles, nullptr, 1);
}

}  // namespace kestrawl
