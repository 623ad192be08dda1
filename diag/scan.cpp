// The scan loop: every second, the range menu, one key, and all 48 channels read twice,
// once in each byte order, in two tables side by side: on the full screen, or on the
// compact one where the full one does not fit. The screen only moves where a row is
// drawn; the card is read in the same order, with the same pauses, on either. Each
// reading goes into the run's cycle as it is drawn, and the cycle read is handed on whole,
// in one place, to the recording, the verdict and the gap between the tables.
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
#include "store/stats.hpp"
#include "verdict/findings.hpp"
#include "verdict/tally.hpp"

namespace kestrawl {

namespace {

constexpr unsigned kCyclePause = 1000;
constexpr unsigned kConversionPause = 1;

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

Place MenuPlace(Layout layout, int line) {
  if (layout == Layout::kFull) return Place{kMenuColumn, kMenuFirstRow + line};
  return Place{CompactColumn(line % kCompactMenuPerRow),
               kCompactMenuRow + line / kCompactMenuPerRow};
}

Place NowPlace(Layout layout) {
  return layout == Layout::kFull ? Place{kMenuColumn, kNowRow} : Place{1, kCompactNowRow};
}

Place ChannelPlace(Layout layout, int bLikeManual, uint i) {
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
bool Relayout(Scan& scan, options::Layout asked) {
  Layout wanted = ChooseLayout(asked);
  if (wanted == scan.layout) return false;
  scan.layout = wanted;
  ClearScreen();
  return true;
}

// A line for each range of the card's table, under the key that selects it, then ESC's.
void DrawMenu(Layout layout) {
  int line = 0;
  for (uint code = 0; code < kRangeCount; ++code) {
    GoTo(MenuPlace(layout, line++));
    console::print("%c: %s\n", 'a' + code, RangeName(code));
  }
  GoTo(MenuPlace(layout, line));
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
void DrawNow(Layout layout) {
  GoTo(NowPlace(layout));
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
void PrintRow(Layout layout, uint channelNumber, uint word) {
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
void DrawHeading(Layout layout, int bLikeManual, const char* title) {
  Place top = ChannelPlace(layout, bLikeManual, 0);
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

// Each reading GetConv takes goes into the cycle when the run hands its readings on, with
// the moment it was taken.
void DrawTable(Scan& scan, const char* title, int bLikeManual, Readings readings) {
  DrawHeading(scan.layout, bLikeManual, title);
  for (uint i = 0; i < kChannels; ++i) {
    SetChannel(i);
    StartConv();
    // The compact screen, made for a slow line, goes to the terminal whole, in one update a
    // cycle at the cycle's pause; the full one a frame's rows at a time.
    if (scan.layout == Layout::kCompact)
      timing::delayUnshown(kConversionPause);
    else
      timing::delay(kConversionPause);
    uint cnt = GetConv(bLikeManual, 0);
    if (readings != Readings::kShown) scan.cycle.Add(LastReading(bLikeManual), timing::NowMicros());
    GoTo(ChannelPlace(scan.layout, bLikeManual, i));
    PrintRow(scan.layout, i, cnt);
  }
}

// The cycle's readings into the tally, each with the time of day its row gives it, so that a
// finding says when it held (none unrecorded).
void TallyCycle(const Cycle& cycle, const std::uint64_t* times, void* context) {
  Scan& scan = *static_cast<Scan*>(context);
  for (int i = 0; i < cycle.count; ++i) {
    scan.tally.Add(cycle.readings[i], cycle.number, {.time = times != nullptr ? times[i] : 0});
    scan.stats.Add(cycle.readings[i], cycle.number);
  }
}

// The verdict so far in brief, found again only once the tally has taken readings since.
int BriefSoFar(Scan& scan) {
  std::uint32_t readings = scan.tally.Tallied().readings;
  if (!scan.briefFound || readings != scan.briefFrom) {
    scan.briefCount = Brief(verdict::Find(scan.tally), scan.brief);
    scan.briefFrom = readings;
    scan.briefFound = true;
  }
  return scan.briefCount;
}

// The verdict so far, in the gap between the tables, each line padded to the gap's width so
// that a shorter line leaves nothing of a longer one it replaces.
void DrawLiveVerdict(const GapLine lines[kGapLines], int count) {
  for (int i = 0; i < kGapLines; ++i) {
    console::gotoxy(kGapColumn, kGapFirstRow + i);
    console::print("%-*s", kGapWidth, i < count ? lines[i] : "");
  }
}

// On the compact screen, the same lines in one, two blanks between them.
void DrawVerdictLine(const GapLine lines[kGapLines], int count) {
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
void DrawVerdictSoFar(Scan& scan) {
  int count = BriefSoFar(scan);
  if (scan.layout == Layout::kFull)
    DrawLiveVerdict(scan.brief, count);
  else
    DrawVerdictLine(scan.brief, count);
}

// The cycle read, handed on whole and once (it is empty after), in this order: to the
// recording where the run keeps its readings, which hands it to the tally once it holds it;
// else to the tally alone, where it is tallied; then to the gap between the tables, where
// the verdict so far stands. False when the recording could not write it (reported).
bool HandOn(Scan& scan, Readings readings, Verdict shown) {
  bool written = true;
  if (readings == Readings::kKept)
    written = recording::Write(scan.recording, scan.cycle, TallyCycle, &scan);
  if (readings == Readings::kTallied) TallyCycle(scan.cycle, nullptr, &scan);
  scan.cycle.count = 0;
  if (!written) return false;
  if (shown == Verdict::kLive && scan.cycle.number > 0) DrawVerdictSoFar(scan);
  return true;
}

void DrawTables(Scan& scan, Readings readings) {
  scan.cycle.Begin(scan.cycle.number + 1);
  DrawNow(scan.layout);
  DrawTable(scan, "(+0<<8) | +1 mode", 0, readings);
  DrawTable(scan, "+0 | (+1<<8) mode", 1, readings);
}

// A scan begins: no cycle yet, nothing of the verdict shown.
void BeginScan(Scan& scan) {
  scan.cycle.Begin(0);
  scan.briefFound = false;
  recording::Begin(scan.recording);
}

}  // namespace

// The last cycle's readings go out at the start of the one-second pause, a whole cycle
// at once, so that what stops the program leaves only whole cycles behind.
bool ScanLoop(Scan& scan, Readings readings, Verdict shown, options::Layout asked) {
  int a = 0;
  scan.layout = ChooseLayout(asked);
  NeedFor(asked);
  BeginScan(scan);
  for (;;) {
    Relayout(scan, asked);
    DrawMenu(scan.layout);
    if (!HandOn(scan, readings, shown)) return false;
    timing::delay(kCyclePause);
    a = PollKey(a);
    ApplyRangeKey(a);
    if (a == keyboard::kEsc) return true;
    a = 0;
    // A terminal resized in the pause gets its screen now, the menu with it.
    if (Relayout(scan, asked)) DrawMenu(scan.layout);
    if (scan.followRange != nullptr) SetGain(scan.followRange());
    DrawTables(scan, readings);
  }
}

bool ScanCycles(Scan& scan, std::uint32_t cycles, const std::uint8_t* ranges, int count) {
  scan.layout = Layout::kFull;
  BeginScan(scan);
  for (int r = 0; r < count; ++r)
    for (std::uint32_t n = 0; n < cycles; ++n) {
      DrawMenu(scan.layout);
      if (!HandOn(scan, Readings::kKept, Verdict::kAtTheEnd)) return false;
      timing::delay(kCyclePause);
      if (scan.followRange != nullptr)
        SetGain(scan.followRange());
      else if (ranges != nullptr)
        SetGain(ranges[r]);
      DrawTables(scan, Readings::kKept);
    }
  return HandOn(scan, Readings::kKept, Verdict::kAtTheEnd);
}

bool ScanCycles(Scan& scan, std::uint32_t cycles) {
  return ScanCycles(scan, cycles, nullptr, 1);
}

}  // namespace kestrawl
