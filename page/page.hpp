// A recording drawn as one page: what the recording holds, taken a row at a time in memory
// of a fixed size (the runs, the ranges and their changes, each channel's readings in both
// byte orders as a strip and as figures), and the page written from it: the head, the
// verdict's lines, a chart a channel captioned with the verdict's findings on it, and a
// table of the figures, in HTML with inline SVG and CSS, nothing fetched from anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

#include "card/limits.hpp"
#include "card/reading.hpp"
#include "page/figures.hpp"
#include "page/html.hpp"
#include "page/strip.hpp"
#include "recording/csv.hpp"
#include "verdict/findings.hpp"

namespace page {

constexpr int kChannels = kestrawl::kChannels;
constexpr int kRuns = 12;   // runs named in the head; a longer list keeps its last
constexpr int kMarks = 48;  // range changes and run starts marked on the time axis
constexpr std::size_t kIdSize = 48;

struct Run {
  char id[kIdSize] = "";    // as the recording names it, or "" for one that does not
  std::uint64_t start = 0;  // the time of its first and last reading, as in a row, or 0
  std::uint64_t end = 0;
  std::uint64_t firstMillis = 0;
  std::uint64_t lastMillis = 0;
  std::uint32_t cycles = 0;
  std::uint32_t lastCycle = 0;
  std::uint64_t offset = 0;  // where it starts on the page's time axis
};

struct Mark {
  std::uint64_t at = 0;  // on the page's time axis, in milliseconds
  bool run = false;      // a run starts here, or else a range does
  std::uint8_t range = 0;
};

struct Channel {
  Strip strips[kestrawl::kByteOrders];  // by ByteOrder, volts
  Figures volts[kestrawl::kByteOrders];
  Figures counts[kestrawl::kByteOrders];
};

struct Recording {
  std::uint64_t readings = 0;
  std::uint32_t cycles = 0;  // so far, counted on from one run to the next
  std::uint16_t base = 0;
  bool otherBase = false;                 // rows at more than one base address
  char label[kestrawl::kLabelSize] = "";  // the card's, as the first row names it
  Run runs[kRuns];
  int runCount = 0;
  std::uint32_t allRuns = 0;
  Mark marks[kMarks];
  int markCount = 0;
  std::uint32_t allMarks = 0;
  bool rangeUsed[kestrawl::kRangeCount] = {};
  std::uint8_t range = 0;    // of the last reading
  std::uint64_t end = 0;     // the page's time axis, from 0 to here
  std::uint64_t lastAt = 0;  // where the row taken last stands on it
  Channel channels[kChannels];
};

// Starts `recording` afresh, and takes one row of the recording into it.
void Reset(Recording& recording);
void Take(Recording& recording, const csv::Row& row);
// Take in two steps, for a reader that shares a row's work between two threads: TakeRow
// takes all but the reading into its channel's strips and figures, and says whether the
// reading is one to draw; TakeReading then takes it there, at AtOfLast's place, rows in
// their order. The two touch different parts of the recording.
bool TakeRow(Recording& recording, const csv::Row& row);
void TakeReading(Recording& recording, const kestrawl::Reading& reading, std::uint64_t at);
// Where the row taken last stands on the page's time axis, in milliseconds.
std::uint64_t AtOfLast(const Recording& recording);

// What the verdict says, for the page to show: its lines, its first line whole (the answer,
// for the banner and the batch's table), and the findings, which give the byte order drawn
// (the verdict's, the manual's when undecided) and each chart's caption.
struct Verdict {
  const char* const* lines = nullptr;
  int count = 0;
  const char* answer = "";
  kestrawl::verdict::Findings findings;
};

// What `findings` name on channel `channel`, in a few words for its chart's caption
// ("full scale on every cycle"), "" where they name nothing: what was found on the channel
// itself. The stuck data lines, which every reading passes through, are said once, at the
// top, in words of the same kind ("line 9 stuck at 1"), "" where there are none.
constexpr std::size_t kCaptionSize = 160;
void Caption(const kestrawl::verdict::Findings& findings, int channel,
             char (&caption)[kCaptionSize]);
void StuckLines(const kestrawl::verdict::Findings& findings, char (&lines)[kCaptionSize]);

// A page is its beginning (its title and style), one section a card, and its end. A card's
// section is the page of one recording: its head, verdict, charts and figures, named after
// `file`; `id` ("" on a page of one card) names the section and prefixes its charts' ids.
void Begin(html::Writer& out, const char* title);
void Section(const Recording& recording, const Verdict& verdict, const char* file, const char* id,
             html::Writer& out);
void End(html::Writer& out);

// The title of one card's page: "Card at 200: FILE", "Card SN-1004 at 340: FILE".
constexpr std::size_t kTitleSize = 320;
void TitleOf(const Recording& recording, const char* file, char (&title)[kTitleSize]);

// A card's base address as the page and the batch's table show it: 3E0.
void Base(html::Writer& out, unsigned base);

// Writes the page of `recording` alone, named after `file`.
void Write(const Recording& recording, const Verdict& verdict, const char* file, html::Writer& out);

}  // namespace page
