// The verdict so far in brief, for the gap between the scan's tables: the answer, then each
// finding in a few columns, and, when they do not all fit, how many more the verdict at the
// end will say.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "card/reading.hpp"
#include "diag/diag.hpp"
#include "verdict/wording.hpp"

namespace kestrawl {

namespace {

constexpr int kTextSize = 512;  // one line before it is cut to the gap
// Every line of the brief, before it is cut to the gap's height.
constexpr int kGapMost = verdict::kMostFindings + 2;

struct Gap {
  GapLine lines[kGapMost];
  int count = 0;
};

// A list too long for the gap ends in "..." rather than in the middle of a number.
void Keep(Gap& b, char* text) {
  if (b.count == kGapMost) return;
  if (std::strlen(text) > kGapWidth) std::memcpy(text + kGapWidth - 3, "...", 4);
  std::memcpy(b.lines[b.count++], text, kGapWidth + 1);
}

void Put(Gap& b, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Put(Gap& b, const char* format, ...) {
  char text[kTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Keep(b, text);
}

// The lines that fit the gap; when some do not, the last says how many more the verdict at
// the end will say.
int Cut(const Gap& b, GapLine lines[kGapLines]) {
  int shown = b.count <= kGapLines ? b.count : kGapLines - 1;
  for (int i = 0; i < shown; ++i) std::memcpy(lines[i], b.lines[i], kGapWidth + 1);
  if (shown == b.count) return shown;
  std::snprintf(lines[shown], kGapWidth + 1, "and %d more", b.count - shown);
  return kGapLines;
}

// The arrow points to the table of the order: the manual's on the right.
void PutOrder(Gap& b, verdict::Order order) {
  if (order == verdict::Order::kManual)
    Put(b, "%s order -->", NameOf(ByteOrder::kManual));
  else if (order == verdict::Order::kHighFirst)
    Put(b, "<-- %s", NameOf(ByteOrder::kHighFirst));
  else
    Put(b, "order undecided");
}

}  // namespace

int Brief(const verdict::Findings& f, GapLine lines[kGapLines]) {
  if (f.readings == 0) return 0;
  Gap b;
  if (f.EmptyBus())
    Put(b, "no card at %X", f.base);
  else
    PutOrder(b, f.order);
  for (int i = 0; i < f.count; ++i) {
    char text[kTextSize];
    verdict::Word(f, i, verdict::Words::kBrief, text, sizeof text);
    if (text[0] != '\0') Keep(b, text);
  }
  if (f.Faults() == 0) Put(b, "%s", verdict::kNothingElse);
  return Cut(b, lines);
}

}  // namespace kestrawl
