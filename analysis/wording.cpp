#include "analysis/wording.hpp"

#include <cstdio>

namespace kestrawl::verdict {

namespace {

constexpr int kListSize = 256;  // a list of channels

const char* Plural(unsigned n) {
  return n == 1 ? "" : "s";
}

// "12" or "0-23, 30, 32-33", and how many channels that is.
int ListChannels(std::uint64_t channels, char* list, int size) {
  auto named = [channels](int ch) { return (channels >> ch & 1) != 0; };
  int used = 0, count = 0;
  list[0] = '\0';
  for (int first = 0; first < kChannels; ++first) {
    if (!named(first)) continue;
    int last = first;
    while (last + 1 < kChannels && named(last + 1)) ++last;
    const char* comma = used ? ", " : "";
    int space = size - used;
    int n = first == last ? std::snprintf(list + used, space, "%s%d", comma, first)
                          : std::snprintf(list + used, space, "%s%d-%d", comma, first, last);
    if (n < 0 || n >= space) break;
    used += n;
    count += last - first + 1;
    first = last;
  }
  return count;
}

int StuckLines(const Findings& f) {
  int lines = 0;
  for (int i = 0; i < f.count; ++i) lines += f.list[i].kind == Kind::kStuckLine;
  return lines;
}

// The findings from `at` on that are lines stuck alike, each the next line up.
int AlikeFrom(const Findings& f, int at) {
  const Finding& first = f.list[at];
  int n = 1;
  while (at + n < f.count && f.list[at + n].kind == Kind::kStuckLine &&
         f.list[at + n].line == first.line + n && f.list[at + n].value == first.value)
    ++n;
  return n;
}

// "line 9 stuck at 1", or neighbouring lines stuck alike as one: "lines 9-15 stuck at 1".
void StuckAlike(const Finding& g, int lines, char* text, std::size_t size) {
  if (lines == 1)
    std::snprintf(text, size, "line %d stuck at %d", g.line, g.value);
  else
    std::snprintf(text, size, "lines %d-%d stuck at %d", g.line, g.line + lines - 1, g.value);
}

// --- the verdict's lines ---------------------------------------------------------------

void LineOfStuck(const Finding& g, char* text, std::size_t size) {
  std::snprintf(text, size,
                "stuck data line: +%d bit %d (line %d) reads %d in every byte of every channel "
                "and cycle; check the card's seating, then that line on the card",
                g.line / 8, g.line % 8, g.line, g.value);
}

// A channel a stuck line puts at a rail, said under the last of the lines.
void LineOfBrought(const Findings& f, const Finding& g, const char* rail, char* text,
                   std::size_t size) {
  const char* them = StuckLines(f) == 1 ? "the line is" : "the lines are";
  char list[kListSize];
  int n = ListChannels(g.channels, list, sizeof list);
  std::snprintf(text, size,
                "  with it, channel%s %s read%s %s on every cycle: look at %s again once %s "
                "mended",
                Plural(static_cast<unsigned>(n)), list, n == 1 ? "s" : "", rail,
                n == 1 ? "it" : "them", them);
}

void LineOfInputs(const Finding& g, const char* rail, const char* cause, char* text,
                  std::size_t size) {
  char list[kListSize];
  int n = ListChannels(g.channels, list, sizeof list);
  std::snprintf(text, size,
                "%s on every cycle: channel%s %s (%s); check the input's wiring and the range",
                rail, Plural(static_cast<unsigned>(n)), list, cause);
}

void LineOf(const Findings& f, const Finding& g, char* text, std::size_t size) {
  constexpr const char* kFull = "full scale (FFD to FFF)";
  constexpr const char* kZero = "zero (000 to 002)";
  char list[kListSize];
  switch (g.kind) {
    case Kind::kEmptyBus:
      std::snprintf(text, size,
                    "empty bus: every byte read at %X and %X was FF, on every channel and "
                    "cycle: no card answers there; check the card's address switches, then its "
                    "seating",
                    f.base, f.base + 1);
      break;
    case Kind::kStuckLine:
      LineOfStuck(g, text, size);
      break;
    case Kind::kFullScale:
      if (g.consequence) return LineOfBrought(f, g, kFull, text, size);
      LineOfInputs(g, kFull, "an open input, or one beyond the range", text, size);
      break;
    case Kind::kZero:
      if (g.consequence) return LineOfBrought(f, g, kZero, text, size);
      LineOfInputs(g, kZero, "a shorted input, or one below the range", text, size);
      break;
    case Kind::kNibbleSpoilt:
      std::snprintf(text, size,
                    "  with it, the low four bits cannot tell the byte order; the noise alone "
                    "decides");
      break;
    case Kind::kTag: {
      int n = ListChannels(g.channels, list, sizeof list);
      std::snprintf(text, size,
                    "channel tag: the low four bits of every %s word are the channel number's, "
                    "on channel%s %s; check the card's settings against its manual",
                    NameOf(g.table), Plural(static_cast<unsigned>(n)), list);
      break;
    }
  }
}

// --- in brief, for the screen's gap ----------------------------------------------------

void BriefOf(const Finding& g, char* text, std::size_t size) {
  char list[kListSize];
  switch (g.kind) {
    case Kind::kEmptyBus:
      std::snprintf(text, size, "every byte read FF");
      break;
    case Kind::kStuckLine:
      StuckAlike(g, 1, text, size);  // one a line: a run of them is wider than the gap
      break;
    case Kind::kFullScale:
    case Kind::kZero:
      ListChannels(g.channels, list, sizeof list);
      std::snprintf(text, size, "%s on %s", g.kind == Kind::kFullScale ? "FFF" : "000", list);
      break;
    case Kind::kNibbleSpoilt:
      break;
    case Kind::kTag:
      std::snprintf(text, size, "tag in %s", NameOf(g.table));
      break;
  }
}

// --- a chart's caption -----------------------------------------------------------------

// A consequence of a stuck line (a channel it puts at a rail) is not a finding of its own,
// as in the verdict's lines: the line is named on every channel instead. Neighbouring
// lines stuck alike are named as one.
int CaptionOf(const Findings& f, int at, char* text, std::size_t size) {
  const Finding& g = f.list[at];
  if (g.consequence) return 1;
  switch (g.kind) {
    case Kind::kEmptyBus:
    case Kind::kNibbleSpoilt:
      break;
    case Kind::kStuckLine: {
      int lines = AlikeFrom(f, at);
      StuckAlike(g, lines, text, size);
      return lines;
    }
    case Kind::kFullScale:
      std::snprintf(text, size, "full scale on every cycle");
      break;
    case Kind::kZero:
      std::snprintf(text, size, "zero on every cycle");
      break;
    case Kind::kTag:
      // The page draws the plausible order; the other's tag is no word of its charts.
      if (g.table == f.Plausible()) std::snprintf(text, size, "channel tag");
      break;
  }
  return 1;
}

}  // namespace

int Word(const Findings& f, int at, Words words, char* text, std::size_t size) {
  if (size == 0) return 1;
  text[0] = '\0';
  if (at < 0 || at >= f.count) return 1;
  switch (words) {
    case Words::kLine:
      LineOf(f, f.list[at], text, size);
      return 1;
    case Words::kBrief:
      BriefOf(f.list[at], text, size);
      return 1;
    case Words::kCaption:
      return CaptionOf(f, at, text, size);
  }
  return 1;
}

}  // namespace kestrawl::verdict
