#include "verdict/lines.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "verdict/wording.hpp"

namespace kestrawl::verdict {

namespace {

using enum ByteOrder;
constexpr int kTextSize = 512;  // one finding before it is wrapped
constexpr int kPartSize = 64;   // the answer's byte order, its count of findings
// The width of a terminal the program needs, less its last column, which some terminals
// wrap at; a line longer than that goes on, at words, under an indent.
constexpr int kWidth = 79;
constexpr int kHang = 4;

// Where each line goes: the caller's, handed down to every function that says one.
using Sink = void (*)(const char* text);

// A byte that goes on a character of UTF-8 begun before it.
bool IsContinuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Hands `text` on in lines of at most kWidth columns, broken at spaces; the lines after
// the first are indented kHang columns more than the text's own indent. A word longer than
// a line is cut, between two characters of UTF-8 (a label's), never inside one.
void Wrap(Sink sink, const char* text) {
  int indent = 0;
  while (text[indent] == ' ') ++indent;
  const char* at = text;
  int lead = 0;
  char line[kWidth + 1];
  while (*at != '\0') {
    int room = kWidth - lead, length = static_cast<int>(std::strlen(at));
    int take = length;
    if (length > room) {
      int words = at == text ? indent : 0;  // a break only after the first word
      take = room;
      while (take > words && at[take] != ' ') --take;
      if (take == words) take = room;
      while (take > 1 && IsContinuation(at[take])) --take;
    }
    int end = take;
    while (end > 0 && at[end - 1] == ' ') --end;
    std::memset(line, ' ', static_cast<std::size_t>(lead));
    std::memcpy(line + lead, at, static_cast<std::size_t>(end));
    line[lead + end] = '\0';
    sink(line);
    at += take;
    while (*at == ' ') ++at;
    lead = indent + kHang;
  }
}

void Say(Sink sink, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Say(Sink sink, const char* format, ...) {
  char text[kTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Wrap(sink, text);
}

const char* Plural(unsigned n) {
  return n == 1 ? "" : "s";
}

const TableFigures& Of(const Findings& f, ByteOrder table) {
  return f.tables[static_cast<int>(table)];
}

void SayAnswer(Sink sink, const Findings& f) {
  char text[kAnswerLineSize];
  AnswerLine(f, text);
  Wrap(sink, text);
}

// The register whose low four bits are the word's low four bits in a table's order.
const char* LowRegister(ByteOrder table) {
  return table == kManual ? "+0" : "+1";
}

void SayNibble(Sink sink, const Findings& f) {
  const TableFigures& manual = Of(f, kManual);
  const TableFigures& highFirst = Of(f, kHighFirst);
  bool m = manual.NibbleZero(), h = highFirst.NibbleZero();
  if (m && h) {
    Say(sink,
        "  low four bits: zero in every word of both orders, which tells them apart by nothing");
  } else if (m || h) {
    ByteOrder zero = m ? kManual : kHighFirst, other = m ? kHighFirst : kManual;
    const TableFigures& t = Of(f, other);
    Say(sink,
        "  low four bits: zero in every %s word, as a left-justified 12-bit code has them "
        "(%s bits 0-3 always read 0: expected, not a fault); set in %u of %u %s words",
        NameOf(zero), LowRegister(zero), static_cast<unsigned>(t.nibbleSet),
        static_cast<unsigned>(t.words), NameOf(other));
  } else {
    Say(sink,
        "  low four bits: not all zero in either order (set in %u of %u %s words and %u of %u "
        "%s words)",
        static_cast<unsigned>(manual.nibbleSet), static_cast<unsigned>(manual.words),
        NameOf(kManual), static_cast<unsigned>(highFirst.nibbleSet),
        static_cast<unsigned>(highFirst.words), NameOf(kHighFirst));
  }
}

void SayNoise(Sink sink, const Findings& f) {
  const TableFigures& manual = Of(f, kManual);
  const TableFigures& highFirst = Of(f, kHighFirst);
  if (manual.comparisons == 0 && highFirst.comparisons == 0) {
    Say(sink, "  noise: no two successive cycles on one range, nothing to compare");
  } else if (manual.moves == 0 && highFirst.moves == 0) {
    Say(sink,
        "  noise: no reading moved from one cycle to the next (a steady card), which tells "
        "the orders apart by nothing");
  } else if (f.noise != Order::kUndecided) {
    bool m = f.noise == Order::kManual;
    unsigned quiet = (m ? manual : highFirst).median;
    Say(sink,
        "  noise: from cycle to cycle the %s readings move by a median of %u count%s, the %s "
        "ones by %u",
        NameOf(m ? kManual : kHighFirst), quiet, Plural(quiet), NameOf(m ? kHighFirst : kManual),
        (m ? highFirst : manual).median);
  } else {
    Say(sink,
        "  noise: from cycle to cycle the %s readings move by a median of %u count%s and the "
        "%s ones by %u, which tells the orders apart only where one moves by %u at most and "
        "the other by %u or more",
        NameOf(kManual), manual.median, Plural(manual.median), NameOf(kHighFirst), highFirst.median,
        kQuietMove, kJumpyMove);
  }
}

void SayOrder(Sink sink, const Findings& f) {
  switch (f.order) {
    case Order::kManual:
      Say(sink, "byte order: %s (+0 is the low byte: the right table)", NameOf(kManual));
      break;
    case Order::kHighFirst:
      Say(sink,
          "byte order: %s (+0 is the high byte: the left table), not the manual's; check the "
          "card's model and its settings against its manual",
          NameOf(kHighFirst));
      break;
    case Order::kUndecided:
      Say(sink,
          "byte order: undecided; check that the inputs carry a signal that moves, and scan "
          "more cycles");
      break;
  }
  SayNibble(sink, f);
  SayNoise(sink, f);
  if (f.nibble != Order::kUndecided && f.noise != Order::kUndecided && f.nibble != f.noise)
    Say(sink, "  the low bits and the noise point to different orders");
}

void SayFinding(Sink sink, const Findings& f, int at) {
  char text[kTextSize];
  Word(f, at, Words::kLine, text, sizeof text);
  Wrap(sink, text);
}

// The stuck lines one by one, what they bring with them under the last of them, then the
// findings of their own.
void SayFindings(Sink sink, const Findings& f) {
  int order[kMostFindings];
  int n = SaidOrder(f, order);
  for (int i = 0; i < n; ++i) SayFinding(sink, f, order[i]);
}

// The answer's class and what it rests on, the verdict's last line: "answer: no fault
// found; not checked: the values (no bench's windows), the noise (6 cycles, 15 needed)".
void NotChecked(const Findings& f, char* text, std::size_t size) {
  text[0] = '\0';
  Answer answer = f.Answered();
  if (answer == Answer::kPass) {
    std::snprintf(text, size, "answer: pass: every channel inside its window, its noise judged");
    return;
  }
  if (answer != Answer::kNoFaultFound && answer != Answer::kSetting) return;
  char what[256] = "";
  if ((f.checked & kCheckedValues) == 0)
    std::snprintf(what, sizeof what, "the values and the channel selection (no bench's windows)");
  if ((f.checked & kCheckedNoise) == 0) {
    std::size_t used = std::strlen(what);
    std::snprintf(what + used, sizeof what - used, "%sthe noise (%u cycles, %u needed)",
                  used ? ", " : "", static_cast<unsigned>(f.cycles),
                  static_cast<unsigned>(kLeastMoves + 1));
  }
  if ((f.checked & kCheckedRanges) == 0) {
    std::size_t used = std::strlen(what);
    std::snprintf(what + used, sizeof what - used, "%sthe other ranges (one scanned)",
                  used ? ", " : "");
  }
  std::snprintf(text, size, "answer: %s; not checked: %s",
                answer == Answer::kNoFaultFound ? "no fault found" : "a setting", what);
}

}  // namespace

int SaidOrder(const Findings& f, int (&order)[kMostFindings]) {
  int n = 0;
  bool stuck = false;
  auto line = [](const Finding& g) {
    return g.kind == Kind::kStuckLine || g.kind == Kind::kUnmovedLine;
  };
  for (int i = 0; i < f.count; ++i)
    if (line(f.list[i])) {
      order[n++] = i;
      stuck = true;
    }
  for (int i = 0; i < f.count && stuck; ++i)
    if (f.list[i].consequence && f.list[i].kind != Kind::kOutside) order[n++] = i;
  for (int i = 0; i < f.count; ++i)
    if (!line(f.list[i]) && !f.list[i].consequence) order[n++] = i;
  // The channels outside their windows that a mode of failure explains, under it.
  for (int i = 0; i < f.count; ++i)
    if (f.list[i].kind == Kind::kOutside && f.list[i].consequence) order[n++] = i;
  return n;
}

// The first line: where the card is, its byte order, and whether anything else was found.
void AnswerLine(const Findings& f, char (&text)[kAnswerLineSize]) {
  auto cycles = static_cast<unsigned>(f.cycles);
  if (f.readings == 0) {
    std::snprintf(text, sizeof text, "no verdict: no readings were taken");
  } else if (f.EmptyBus()) {
    std::snprintf(text, sizeof text, "no card at %X%s%s: every byte read FF (an empty bus)", f.base,
                  f.label[0] ? " for " : "", f.label);
  } else {
    char order[kPartSize] = "byte order undecided";
    if (f.order != Order::kUndecided)
      std::snprintf(order, sizeof order, "%s byte order", NameOf(f.Plausible()));
    char others[kPartSize];
    std::snprintf(others, sizeof others, "%s", kNothingElse);
    int faults = f.Faults(), notes = 0;
    for (int i = 0; i < f.count; ++i) notes += f.list[i].note;
    if (faults > 0)
      std::snprintf(others, sizeof others, "%d other finding%s below", faults,
                    Plural(static_cast<unsigned>(faults)));
    if (notes > 0) {
      std::size_t used = std::strlen(others);
      std::snprintf(others + used, sizeof others - used, ", %d note%s below", notes,
                    Plural(static_cast<unsigned>(notes)));
    }
    std::snprintf(text, sizeof text, "card %s%sat %X: %s, %s (%u cycle%s)", f.label,
                  f.label[0] ? " " : "", f.base, order, others, cycles, Plural(cycles));
  }
}

// The answer alone says its findings are not below it, and how to have them said.
void WriteAnswer(const Findings& f, void (*line)(const char* text)) {
  char text[kAnswerLineSize];
  AnswerLine(f, text);
  char* below = std::strstr(text, " below (");
  if (below != nullptr) {
    char rest[kAnswerLineSize];
    std::snprintf(rest, sizeof rest, "%s", below + std::strlen(" below"));
    std::snprintf(below, sizeof text - static_cast<std::size_t>(below - text),
                  "%s; --live-verdict shows them on the screen, --record FILE says them here",
                  rest);
  }
  Wrap(line, text);
}

void Write(const Findings& f, void (*line)(const char* text)) {
  Sink sink = line;
  SayAnswer(sink, f);
  if (f.readings == 0) return;
  if (f.EmptyBus()) {
    SayFinding(sink, f, 0);
    return;
  }
  SayOrder(sink, f);
  SayFindings(sink, f);
  char rest[kTextSize];
  NotChecked(f, rest, sizeof rest);
  if (rest[0] != '\0') Wrap(sink, rest);
}

}  // namespace kestrawl::verdict
