/*
 * Turns one finding at a time into English in one of three lengths: a full line with advice, a few
 * words for the screen's gap, or a chart's caption. Word is the only way in from outside: it
 * empties the caller's buffer, checks the index and hands over to LineOf, BriefOf or CaptionOf,
 * which choose by the finding's kind. No state is kept between calls; the helpers read the
 * Findings, build channel lists and cycle counts in local buffers and print with snprintf, so text
 * too long is cut but still ended. A branch that prints nothing leaves the text empty, which
 * stands for nothing to say. The number returned is how many findings the text covers, above 1
 * only for a caption that joins neighbouring stuck lines.
 */
#include "verdict/wording.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestrawl::verdict {

namespace {

constexpr int kListSize = 256;  // a list of channels

// The ending of a noun after a count: none for 1, "s" for every other number, 0 included. Verbs go
// the other way ("channel 3 reads", "channels 3-4 read"), so the callers choose those endings
// themselves.
const char* Plural(unsigned n) {
  return n == 1 ? "" : "s";
}

// "12" or "0-23, 30, 32-33", and how many channels that is.
int ListChannels(std::uint64_t channels, char* list, int size) {
  // Bit ch of the mask stands for channel ch. The shift is made on 64 bits, so ch has to stay
  // below 64.
  auto named = [channels](int ch) { return (channels >> ch & 1) != 0; };
  int used = 0, count = 0;
  // Ends the list at once, so that a mask with no channels gives an empty string and a count of 0.
  list[0] = '\0';
  for (int first = 0; first < kChannels; ++first) {
    if (!named(first)) continue;
    int last = first;
    while (last + 1 < kChannels && named(last + 1)) ++last;
    // The comma goes before a run rather than after it, so the last run needs no trimming; `used`
    // is still 0 only for the first.
    const char* comma = used ? ", " : "";
    int space = size - used;
    int n = first == last ? std::snprintf(list + used, space, "%s%d", comma, first)
                          : std::snprintf(list + used, space, "%s%d-%d", comma, first, last);
    // snprintf returns the length it wanted, not the length it wrote, so n >= space means the run
    // was cut. Stopping here keeps `used` inside the buffer; the count then leaves out the runs
    // from this one on.
    if (n < 0 || n >= space) break;
    used += n;
    count += last - first + 1;
    // Skips the run just written; the loop's own increment moves on to the channel after it. With
    // channels 0 to 2 and 5 named, first goes 0, then 3, and the list reads "0-2, 5" with a count
    // of 4.
    first = last;
  }
  return count;
}

// Counts the stuck lines among all the findings, steady and intermittent alike, each comparison
// adding 0 or 1. The consequence lines use it only to choose between "the line is" and "the lines
// are".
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

// "06:51:03", the time of day of milliseconds since 1970, UTC.
void TimeOfDay(std::uint64_t millis, char* text, std::size_t size) {
  // The remainder drops the whole days, so only the time within the UTC day is left. For 24,663
  // seconds into a day: 24663 / 3600 is 6, 24663 / 60 % 60 is 51 and 24663 % 60 is 3, printed as
  // 06:51:03.
  std::uint64_t s = millis / 1000 % 86400;
  std::snprintf(text, size, "%02u:%02u:%02u", static_cast<unsigned>(s / 3600),
                static_cast<unsigned>(s / 60 % 60), static_cast<unsigned>(s % 60));
}

// "cycles 6 to 8, 20:51:08 to 20:51:10 UTC", or "cycle 6", the time where it is known.
void CyclesOf(const Held& h, char* text, std::size_t size) {
  char from[16], to[16];
  TimeOfDay(h.firstSeen.time, from, sizeof from);
  TimeOfDay(h.lastSeen.time, to, sizeof to);
  // A time of 0 means the caller did not know it. Both ends must be known, or the midnight
  // TimeOfDay makes of a 0 would be printed as if it were real.
  bool timed = h.firstSeen.time != 0 && h.lastSeen.time != 0;
  // The formats without a time use only the leading arguments, and snprintf ignores those left
  // over. The cycle numbers must therefore stay ahead of the times in the argument list.
  if (h.first == h.last)
    std::snprintf(text, size, timed ? "cycle %u, %s UTC" : "cycle %u", h.first, from);
  else
    std::snprintf(text, size, timed ? "cycles %u to %u, %s to %s UTC" : "cycles %u to %u", h.first,
                  h.last, from, to);
}

// "in 3 of 8 cycles (cycles 6 to 8)", or "on every cycle" for a finding that always held.
void HeldWords(const Findings& f, const Finding& g, char* text, std::size_t size) {
  if (!g.intermittent) {
    std::snprintf(text, size, "on every cycle");
    return;
  }
  // Room for the longest text CyclesOf makes: two ten-digit cycles and two times come to 57
  // characters.
  char cycles[64];
  CyclesOf(g.held, cycles, sizeof cycles);
  // The cycles in brackets are the first and last it held in, not a promise that it held in all
  // between: "in 2 of 8 cycles (cycles 6 to 8)" is possible.
  std::snprintf(text, size, "in %u of %u cycles (%s)", g.held.cycles, f.cycles, cycles);
}

// "3 of 8 cycles (6 to 8)" for a caption, "3/8" for the gap.
void HeldBrief(const Findings& f, const Finding& g, bool caption, char* text, std::size_t size) {
  // The gap gets the bare fraction, as it has little width. A caption adds the span of cycles, or
  // the one cycle where first and last are the same.
  if (!caption)
    std::snprintf(text, size, "%u/%u", g.held.cycles, f.cycles);
  else if (g.held.first == g.held.last)
    std::snprintf(text, size, "%u of %u cycles (%u)", g.held.cycles, f.cycles, g.held.first);
  else
    std::snprintf(text, size, "%u of %u cycles (%u to %u)", g.held.cycles, f.cycles, g.held.first,
                  g.held.last);
}

// "236", or "more than 255" for a move above the largest limit.
void NoiseWords(unsigned noise, char* text, std::size_t size) {
  // Moves above the limit share one bin of the tally, so their size is not known: a median of 255
  // is printed as it is, one of 256 as "more than 255".
  if (noise > kMostNoiseLimit)
    std::snprintf(text, size, "more than %u", static_cast<unsigned>(kMostNoiseLimit));
  else
    std::snprintf(text, size, "%u", noise);
}

// The lowest channel a finding names.
int FirstOf(const Finding& g) {
  // The lowest set bit is the lowest channel. __builtin_ctzll is undefined on 0, so a finding that
  // names no channel gives channel 0, which is still a valid index into f.channels.
  return g.channels == 0 ? 0 : __builtin_ctzll(g.channels);
}

// --- the verdict's lines ---------------------------------------------------------------

void LineOfStuck(const Findings& f, const Finding& g, char* text, std::size_t size) {
  if (g.intermittent) {
    char held[128];
    HeldWords(f, g, held, sizeof held);
    std::snprintf(text, size,
                  "stuck data line, intermittent: +%d bit %d (line %d) reads %d in every byte "
                  "%s; check the card's seating and its slot, then that line on the card",
                  g.line / 8, g.line % 8, g.line, g.value, held);
    return;
  }
  std::snprintf(text, size,
                "stuck data line: +%d bit %d (line %d) reads %d in every byte of every channel "
                "and cycle; check the card's seating, then that line on the card",
                g.line / 8, g.line % 8, g.line, g.value);
}

// A channel a stuck line puts at a rail, said under the last of the lines.
void LineOfBrought(const Findings& f, const Finding& g, const char* rail, char* text,
                   std::size_t size) {
  // Two counts set the grammar here: the number of stuck lines decides "is" or "are" for the
  // cause, and the number of channels decides "it" or "them" for what to look at again.
  const char* them = StuckLines(f) == 1 ? "the line is" : "the lines are";
  char list[kListSize], held[128];
  int n = ListChannels(g.channels, list, sizeof list);
  HeldWords(f, g, held, sizeof held);
  std::snprintf(text, size, "  with it, channel%s %s read%s %s %s: look at %s again once %s mended",
                Plural(static_cast<unsigned>(n)), list, n == 1 ? "s" : "", rail, held,
                n == 1 ? "it" : "them", them);
}

// Moves a stuck line may bring: a reading that crosses it moves by its step.
void LineOfBroughtMoves(const Findings& f, const Finding& g, char* text, std::size_t size) {
  const char* them = StuckLines(f) == 1 ? "the line is" : "the lines are";
  char list[kListSize], what[96], noise[32];
  int n = ListChannels(g.channels, list, sizeof list);
  // One line has room for one figure, so the lowest channel's noise or jump limit stands for the
  // list; the noise wording names that channel beside its figure.
  int ch = FirstOf(g);
  NoiseWords(f.channels[ch].noise, noise, sizeof noise);
  if (g.kind == Kind::kNoisy)
    std::snprintf(what, sizeof what, "move%s by a median above the noise limit (%s counts on %d)",
                  n == 1 ? "s" : "", noise, ch);
  else
    std::snprintf(what, sizeof what, "jump%s by more than %u counts in %u of %u cycles",
                  n == 1 ? "s" : "", f.channels[ch].jump, g.held.cycles, f.cycles);
  std::snprintf(text, size, "  with it, channel%s %s %s: look at %s again once %s mended",
                Plural(static_cast<unsigned>(n)), list, what, n == 1 ? "it" : "them", them);
}

// Serves both rails: `rail` and `cause` are the caller's words for full scale or zero. A steady
// finding opens with the rail; an intermittent one opens with the channels, says when it held, and
// adds the connector to what is to be checked, since a contact that comes and goes can look like
// this.
void LineOfInputs(const Findings& f, const Finding& g, const char* rail, const char* cause,
                  char* text, std::size_t size) {
  char list[kListSize];
  int n = ListChannels(g.channels, list, sizeof list);
  if (!g.intermittent) {
    std::snprintf(text, size,
                  "%s on every cycle: channel%s %s (%s); check the input's wiring and the range",
                  rail, Plural(static_cast<unsigned>(n)), list, cause);
    return;
  }
  char held[128];
  HeldWords(f, g, held, sizeof held);
  std::snprintf(text, size,
                "channel%s %s: %s %s, intermittent (%s that comes and goes); check the "
                "input's wiring and its connector",
                Plural(static_cast<unsigned>(n)), list, rail, held, cause);
}

// Channels that glitch together, in the same cycles: noise over the limit in those cycles,
// the card's or its surroundings', rather than one input's.
constexpr int kTogether = 8;

// Chooses between two causes by the number of channels: from kTogether up the jumps are put down
// to the card or its surroundings, below that to the inputs named. Channels 0-7 give the first
// wording, channels 0-6 the second. The jump limit quoted is that of the lowest channel in the
// list.
void LineOfJumps(const Findings& f, const Finding& g, char* text, std::size_t size) {
  char list[kListSize], held[128];
  int n = ListChannels(g.channels, list, sizeof list);
  HeldWords(f, g, held, sizeof held);
  if (n >= kTogether) {
    std::snprintf(text, size,
                  "intermittent noise: channels %s jump together by more than %u counts %s, "
                  "quiet in the other cycles; check the card's supply and ground, and what "
                  "switches on near it then",
                  list, f.channels[FirstOf(g)].jump, held);
    return;
  }
  std::snprintf(text, size,
                "channel%s %s: jump%s by more than %u counts from one cycle to the next %s, "
                "intermittent, far more than %s noise; check the input's wiring, its "
                "connector and its source",
                Plural(static_cast<unsigned>(n)), list, n == 1 ? "s" : "",
                f.channels[FirstOf(g)].jump, held, n == 1 ? "its" : "their");
}

// The noisiest of the channels a finding names.
int Noisiest(const Findings& f, const Finding& g) {
  // Starting from the first named channel gives a valid answer even when no other is noisier. The
  // comparison is strict, so among equals the lowest channel is kept.
  int worst = FirstOf(g);
  for (int ch = 0; ch < kChannels; ++ch)
    if (Names(g, ch) && f.channels[ch].noise > f.channels[worst].noise) worst = ch;
  return worst;
}

void LineOfNoise(const Findings& f, const Finding& g, char* text, std::size_t size) {
  char list[kListSize], noise[32];
  int n = ListChannels(g.channels, list, sizeof list);
  // The noise and the limit are both taken from this one channel, so that the two numbers in the
  // line can be compared; limits may differ from channel to channel.
  int worst = Noisiest(f, g);
  NoiseWords(f.channels[worst].noise, noise, sizeof noise);
  std::snprintf(text, size,
                "noisy: channel%s %s move%s from cycle to cycle by a median above %s noise "
                "limit (%s counts on channel %d, the limit %u); check the input's "
                "shielding, its ground and its source",
                Plural(static_cast<unsigned>(n)), list, n == 1 ? "s" : "", n == 1 ? "its" : "their",
                noise, worst, static_cast<unsigned>(f.channels[worst].limit));
}

// Words the lowest channel of the finding alone, as the window, the count of readings and the
// voltages read are that channel's own. A finding of this kind should therefore name a single
// channel.
void LineOfOutside(const Findings& f, const Finding& g, char* text, std::size_t size) {
  int ch = FirstOf(g);
  const ChannelFigures& c = f.channels[ch];
  char held[128];
  HeldWords(f, g, held, sizeof held);
  std::snprintf(text, size,
                "channel %d: outside its window of %.3f to %.3f V %s (%u reading%s): it read "
                "%.3f to %.3f V; check the voltage on the input, its wiring and the range",
                ch, c.window.low, c.window.high, held, static_cast<unsigned>(c.outside),
                Plural(static_cast<unsigned>(c.outside)), c.lowest, c.highest);
}

// The input that would move an unmoved line: a reading with its bit the other way, the
// nearest below and above the readings' span, in counts.
void LineOfUnmoved(const Findings& f, const Finding& g, char* text, std::size_t size) {
  // WordBit gives the line's place in the 16-bit word for the byte order in force. The reading
  // sits above the word's low four bits, so 4 is taken off to get its place in the reading: word
  // bit 11 is reading bit 7.
  int bit = WordBit(g.line / 8, g.line % 8, f.order == Order::kHighFirst) - 4;
  // The extremes start crossed over, so the first channel seen sets both. Channels never read are
  // passed over, as their counts say nothing about the inputs.
  unsigned low = kFullScale, high = 0;
  for (const ChannelFigures& c : f.channels) {
    if (!c.seen) continue;
    low = std::min<unsigned>(low, c.lowestCount);
    high = std::max<unsigned>(high, c.highestCount);
  }
  // A bit keeps its value for `step` counts and then flips, so looking 2 * step counts beyond the
  // span meets the other value wherever the scale still has it. For bit 7 at 0 with readings from
  // 256 to 383, the step is 128, the nearest value below is 255 and the nearest above is 384.
  unsigned step = 1u << bit;
  // Below the span: the highest value under `low` whose bit is the other way; above it the
  // lowest over `high`.
  long below = -1, above = -1;
  for (long v = static_cast<long>(low) - 1; v >= 0 && v >= static_cast<long>(low) - 2 * step; --v)
    if ((static_cast<unsigned>(v) >> bit & 1) != g.value) {
      below = v;
      break;
    }
  for (long v = high + 1; v <= kFullScale && v <= static_cast<long>(high + 2 * step); ++v)
    if ((static_cast<unsigned>(v) >> bit & 1) != g.value) {
      above = v;
      break;
    }
  // Counts become volts only through the span of the range shown. Without one, the advice and the
  // note are worded without voltages.
  const RangeSpan* span = SpanOf(f.rangeShown);
  // The lower bound is given as the volts of below + 1, since an input has to fall under that
  // code's level to read `below`; the upper bound is the volts of `above` itself. In the example
  // above these are the levels of codes 256 and 384.
  char tell[160] = "";
  if (span != nullptr && below >= 0 && above >= 0)
    std::snprintf(tell, sizeof tell, "put an input below %.3f V or above %.3f V on one channel",
                  Volts(*span, static_cast<uint>(below + 1)),
                  Volts(*span, static_cast<uint>(above)));
  else if (span != nullptr && below >= 0)
    std::snprintf(tell, sizeof tell, "put an input below %.3f V on one channel",
                  Volts(*span, static_cast<uint>(below + 1)));
  else if (span != nullptr && above >= 0)
    std::snprintf(tell, sizeof tell, "put an input at or above %.3f V on one channel",
                  Volts(*span, static_cast<uint>(above)));
  else
    std::snprintf(tell, sizeof tell, "put inputs that differ more on the channels");
  if (span != nullptr)
    std::snprintf(text, size,
                  "note: line %d read %d throughout: every input is between %.3f and %.3f V, "
                  "where that line reads %d, or the line is stuck; %s",
                  g.line, g.value, Volts(*span, low), Volts(*span, high), g.value, tell);
  else
    std::snprintf(text, size, "note: line %d read %d throughout, or the line is stuck; %s", g.line,
                  g.value, tell);
}

// Words the kinds that speak of how the converter, multiplexer or inputs behave rather than of a
// rail, a jump or noise. LineOf passes on just the kinds that have a case here; another kind would
// leave the text as it was.
void LineOfMode(const Findings& f, const Finding& g, char* text, std::size_t size) {
  char list[kListSize];
  int n = ListChannels(g.channels, list, sizeof list);
  const char* s = Plural(static_cast<unsigned>(n));
  switch (g.kind) {
    case Kind::kFrozen:
      std::snprintf(text, size,
                    "frozen: channel%s %s read one code on every cycle while the others moved "
                    "(a sample-and-hold or a multiplexer switch that does not follow); check "
                    "the input, then the card's multiplexer",
                    s, list);
      break;
    case Kind::kDeadConverter:
      std::snprintf(text, size,
                    "dead converter or multiplexer: every channel read %03X on every cycle, "
                    "whatever its input; check the card's converter and its reference",
                    g.code);
      break;
    case Kind::kMissingCode:
      std::snprintf(text, size,
                    "missing codes: bit %d of the reading never read 1 on channel%s %s, though "
                    "the readings crossed it; check the converter",
                    g.bit, s, list);
      break;
    case Kind::kRangeIgnored:
      std::snprintf(text, size,
                    "range register has no effect: channel%s %s read the same counts on ranges "
                    "of different span; check the card's range register and its gain switch",
                    s, list);
      break;
    case Kind::kDrift: {
      int ch = FirstOf(g);
      bool windows = f.channels[ch].window.set;
      // The trend over the run is the rate times the steps between cycles, one fewer than the
      // cycles: 0.001 V a cycle over 8 cycles is 0.007 V. With one cycle or none the factor is
      // held at 1, which also keeps the subtraction from going below zero.
      std::snprintf(text, size,
                    "drift%s: channel%s %s follow one steady trend of %+.5f V a cycle (%+.3f V "
                    "over the run); check the card's reference and its warm-up",
                    windows ? " out of the window" : "", s, list, g.rate,
                    g.rate * (f.cycles > 1 ? f.cycles - 1 : 1));
      break;
    }
    case Kind::kSelectLine: {
      int bit = 1 << g.line;
      int ch = FirstOf(g), to = g.value != 0 ? ch | bit : ch & ~bit;
      std::snprintf(text, size,
                    "channel-select line %d stuck at %d: channel%s %s read the input%s across "
                    "that address bit (channel %d reads channel %d's); check the card's "
                    "multiplexer address line %d",
                    g.line, g.value, s, list, s, ch, to, g.line);
      break;
    }
    case Kind::kSwapped: {
      // The pair is the lowest and the highest bit of the mask: with bits 2 and 5 set, a is 2 and
      // b is 5. The mask must not be 0, as __builtin_clzll is undefined there.
      int a = FirstOf(g), b = 63 - __builtin_clzll(g.channels);
      std::snprintf(text, size,
                    "channels %d and %d swapped: each reads the other's input; check the "
                    "wiring of the two inputs",
                    a, b);
      break;
    }
    case Kind::kPrevious:
      std::snprintf(text, size,
                    "previous channel's input: channel%s %s read the input of the channel "
                    "before each (a conversion not finished before it is read); check the "
                    "card's conversion time and the pause before the read",
                    s, list);
      break;
    case Kind::kShorted: {
      // Takes the pair from the two ends of the mask, as for swapped channels, and prints each
      // one's mean so the reader can see how near they are.
      int a = FirstOf(g), b = 63 - __builtin_clzll(g.channels);
      std::snprintf(text, size,
                    "channels %d and %d shorted: both read the mean of their inputs (%.3f and "
                    "%.3f V); check the inputs' wiring for a bridge",
                    a, b, f.channels[a].mean, f.channels[b].mean);
      break;
    }
    case Kind::kGainOffset:
      // A gain more than 0.005 from 1 is named as the gain's error, anything nearer as the
      // offset's: 1.010 prints "gain error" and +1.0%, while 1.003 prints "offset error". Both
      // figures are printed either way.
      std::snprintf(text, size,
                    "common %s: every channel reads %.4f times its input %+.3f V (%+.1f%% "
                    "gain), so channel%s %s fell outside %s window%s; check the card's "
                    "reference and its calibration",
                    std::fabs(g.gain - 1) > 0.005 ? "gain error" : "offset error", g.gain, g.offset,
                    (g.gain - 1) * 100, s, list, n == 1 ? "its" : "their", s);
      break;
    default:
      break;
  }
}

// Rails, jumps and noise that a stuck line brings get an indented "with it" line instead of advice
// about the input, so these branches test `consequence` before the usual wording.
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
      LineOfStuck(f, g, text, size);
      break;
    case Kind::kFullScale:
      if (g.consequence) return LineOfBrought(f, g, kFull, text, size);
      LineOfInputs(f, g, kFull, "an open input, or one beyond the range", text, size);
      break;
    case Kind::kZero:
      if (g.consequence) return LineOfBrought(f, g, kZero, text, size);
      LineOfInputs(f, g, kZero, "a shorted input, or one below the range", text, size);
      break;
    case Kind::kJumps:
      if (g.consequence) return LineOfBroughtMoves(f, g, text, size);
      LineOfJumps(f, g, text, size);
      break;
    case Kind::kNoisy:
      if (g.consequence) return LineOfBroughtMoves(f, g, text, size);
      LineOfNoise(f, g, text, size);
      break;
    case Kind::kOutside:
      LineOfOutside(f, g, text, size);
      if (g.consequence) {
        // The indent and "with it" go in front of text already written to the caller's buffer.
        // snprintf must not read from the buffer it writes to, so the new line is built in `inner`
        // and copied back.
        char inner[512];
        std::snprintf(inner, sizeof inner, "  with it, %s", text);
        std::snprintf(text, size, "%s", inner);
      }
      break;
    case Kind::kUnmovedLine:
      LineOfUnmoved(f, g, text, size);
      break;
    case Kind::kFrozen:
    case Kind::kDeadConverter:
    case Kind::kMissingCode:
    case Kind::kRangeIgnored:
    case Kind::kDrift:
    case Kind::kSelectLine:
    case Kind::kSwapped:
    case Kind::kPrevious:
    case Kind::kShorted:
    case Kind::kGainOffset:
      LineOfMode(f, g, text, size);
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

// An intermittent finding says in how many cycles it held: "FFF 3/8 on 7".
// What a stuck line brings beyond a rail on every cycle is left to the verdict at the end.
void BriefOf(const Findings& f, const Finding& g, char* text, std::size_t size) {
  // Returning here leaves the text empty, as Word cleared it. A consequence that gets past this
  // test is worded like any other finding.
  if (g.consequence && (g.intermittent || g.kind == Kind::kNoisy)) return;
  char list[kListSize], held[32];
  ListChannels(g.channels, list, sizeof list);
  HeldBrief(f, g, false, held, sizeof held);
  switch (g.kind) {
    case Kind::kEmptyBus:
      std::snprintf(text, size, "every byte read FF");
      break;
    case Kind::kStuckLine:
      if (g.intermittent)
        std::snprintf(text, size, "line %d at %d %s", g.line, g.value, held);
      else
        StuckAlike(g, 1, text, size);  // one a line: a run of them is wider than the gap
      break;
    case Kind::kFullScale:
    case Kind::kZero:
      if (g.intermittent)
        std::snprintf(text, size, "%s %s on %s", g.kind == Kind::kFullScale ? "FFF" : "000", held,
                      list);
      else
        std::snprintf(text, size, "%s on %s", g.kind == Kind::kFullScale ? "FFF" : "000", list);
      break;
    // Jumps and readings outside a window show their fraction of cycles whether or not the finding
    // is intermittent, unlike the rails and the stuck lines above.
    case Kind::kJumps:
      std::snprintf(text, size, "jumps %s on %s", held, list);
      break;
    case Kind::kNoisy:
      std::snprintf(text, size, "noisy %s", list);
      break;
    case Kind::kOutside:
      std::snprintf(text, size, "outside %s on %s", held, list);
      break;
    case Kind::kNibbleSpoilt:
      break;
    case Kind::kTag:
      std::snprintf(text, size, "tag in %s", NameOf(g.table));
      break;
    case Kind::kUnmovedLine:
      std::snprintf(text, size, "line %d unmoved (note)", g.line);
      break;
    case Kind::kFrozen:
      std::snprintf(text, size, "frozen %s", list);
      break;
    case Kind::kDeadConverter:
      std::snprintf(text, size, "all read %03X", g.code);
      break;
    case Kind::kMissingCode:
      std::snprintf(text, size, "bit %d missing on %s", g.bit, list);
      break;
    case Kind::kRangeIgnored:
      std::snprintf(text, size, "range has no effect");
      break;
    case Kind::kDrift:
      std::snprintf(text, size, "drift %+.4f V/cycle", g.rate);
      break;
    case Kind::kSelectLine:
      std::snprintf(text, size, "select line %d at %d", g.line, g.value);
      break;
    case Kind::kSwapped:
      std::snprintf(text, size, "swapped %s", list);
      break;
    case Kind::kPrevious:
      std::snprintf(text, size, "previous input");
      break;
    case Kind::kShorted:
      std::snprintf(text, size, "shorted %s", list);
      break;
    case Kind::kGainOffset:
      std::snprintf(text, size, "gain x%.4f %+.3f V", g.gain, g.offset);
      break;
  }
}

// --- a chart's caption -----------------------------------------------------------------

// A consequence of a stuck line (a channel it puts at a rail) is not a finding of its own,
// as in the verdict's lines: the line is named on every channel instead. Neighbouring
// lines stuck alike are named as one.
int CaptionOf(const Findings& f, int at, int channel, char* text, std::size_t size) {
  const Finding& g = f.list[at];
  // Still returns 1 with no text, so that a caller adding up the results steps over this finding.
  if (g.consequence) return 1;
  char held[64], noise[32];
  HeldBrief(f, g, true, held, sizeof held);
  // A caption belongs to one chart, so the figures are that channel's. A channel out of range,
  // such as -1, falls back to the lowest the finding names, which keeps the index into f.channels
  // valid.
  int ch = channel >= 0 && channel < kChannels ? channel : FirstOf(g);
  const ChannelFigures& c = f.channels[ch];
  switch (g.kind) {
    case Kind::kEmptyBus:
    case Kind::kNibbleSpoilt:
      break;
    case Kind::kStuckLine: {
      // An intermittent line has cycles of its own to report, so it is captioned alone and not
      // joined to its neighbours.
      if (g.intermittent) {
        std::snprintf(text, size, "line %d stuck at %d in %s", g.line, g.value, held);
        return 1;
      }
      int lines = AlikeFrom(f, at);
      StuckAlike(g, lines, text, size);
      return lines;
    }
    case Kind::kFullScale:
    case Kind::kZero:
      // One format serves both cases: "full scale on every cycle", or "full scale in 3 of 8 cycles
      // (6 to 8)", with the last argument empty when the finding is steady.
      std::snprintf(text, size, "%s %s%s", g.kind == Kind::kFullScale ? "full scale" : "zero",
                    g.intermittent ? "in " : "on every cycle", g.intermittent ? held : "");
      break;
    case Kind::kJumps:
      std::snprintf(text, size, "jumps in %s", held);
      break;
    case Kind::kNoisy:
      NoiseWords(c.noise, noise, sizeof noise);
      std::snprintf(text, size, "noise %s counts (limit %u)", noise,
                    static_cast<unsigned>(c.limit));
      break;
    case Kind::kOutside:
      std::snprintf(text, size, "outside %.3f to %.3f V %s%s", c.window.low, c.window.high,
                    g.intermittent ? "in " : "on every cycle", g.intermittent ? held : "");
      break;
    case Kind::kTag:
      // The page draws the plausible order; the other's tag is no word of its charts.
      if (g.table == f.Plausible()) std::snprintf(text, size, "channel tag");
      break;
    case Kind::kUnmovedLine:
      break;  // a note of the whole card, not of a channel
    case Kind::kFrozen:
      std::snprintf(text, size, "frozen on every cycle");
      break;
    case Kind::kDeadConverter:
      std::snprintf(text, size, "every channel read %03X", g.code);
      break;
    case Kind::kMissingCode:
      std::snprintf(text, size, "bit %d of the reading never 1", g.bit);
      break;
    case Kind::kRangeIgnored:
      std::snprintf(text, size, "same counts on every range");
      break;
    case Kind::kDrift:
      std::snprintf(text, size, "drift %+.5f V a cycle", g.rate);
      break;
    case Kind::kSelectLine: {
      int bit = 1 << g.line;
      std::snprintf(text, size, "reads channel %d's input (select line %d at %d)",
                    g.value != 0 ? ch | bit : ch & ~bit, g.line, g.value);
      break;
    }
    case Kind::kSwapped:
      // Names the other one of the pair: for channels 2 and 5, the chart of 2 says 5 and the chart
      // of 5 says 2.
      std::snprintf(text, size, "swapped with channel %d",
                    ch == FirstOf(g) ? 63 - __builtin_clzll(g.channels) : FirstOf(g));
      break;
    case Kind::kPrevious:
      // Adding kChannels - 1 before the remainder steps back one channel without going negative,
      // so channel 0 wraps round to the last channel.
      std::snprintf(text, size, "reads channel %d's input", (ch + kChannels - 1) % kChannels);
      break;
    case Kind::kShorted:
      std::snprintf(text, size, "shorted to its neighbour in the pair");
      break;
    case Kind::kGainOffset:
      std::snprintf(text, size, "gain x%.4f, offset %+.3f V", g.gain, g.offset);
      break;
  }
  return 1;
}

}  // namespace

// Writes the words for finding `at` and returns how many findings they cover, at least 1 on every
// path, so a loop that advances by the result always moves on. `channel` matters only to captions.
int Word(const Findings& f, int at, Words words, char* text, std::size_t size, int channel) {
  // With no room there is not even space for the terminator, so this test has to come before
  // text[0] is written.
  if (size == 0) return 1;
  // Emptied before the index is checked, so a bad index and a kind with nothing to say both give
  // an empty string rather than the buffer's old contents.
  text[0] = '\0';
  if (at < 0 || at >= f.count) return 1;
  switch (words) {
    case Words::kLine:
      LineOf(f, f.list[at], text, size);
      return 1;
    case Words::kBrief:
      BriefOf(f, f.list[at], text, size);
      return 1;
    case Words::kCaption:
      return CaptionOf(f, at, channel, text, size);
  }
  return 1;
}

}  // namespace kestrawl::verdict
