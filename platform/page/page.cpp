#include "platform/page/page.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "analysis/wording.hpp"
#include "card/card.hpp"
#include "platform/recording/csv.hpp"

namespace page {

namespace {

// --- taking readings -------------------------------------------------------------------

void Copy(char (&to)[kIdSize], const char* from) {
  std::snprintf(to, kIdSize, "%s", from ? from : "");
}

void AddMark(Recording& r, std::uint64_t at, bool run, std::uint8_t range) {
  ++r.allMarks;
  if (r.markCount < kMarks) r.marks[r.markCount++] = Mark{at, run, range};
}

// A run begins where the recording names a new one, or, in a recording that names none,
// where the cycles start again from a lower number (a run appended to the file).
bool NewRun(const Recording& r, const csv::Row& s) {
  if (r.runCount == 0) return true;
  const Run& run = r.runs[r.runCount - 1];
  if (s.run[0] != '\0') return std::strncmp(run.id, s.run, kIdSize - 1) != 0;
  return s.cycle < run.lastCycle;
}

void StartRun(Recording& r, const csv::Row& s) {
  ++r.allRuns;
  if (r.runCount == kRuns) --r.runCount;  // the last slot keeps the latest run
  Run& run = r.runs[r.runCount++];
  run = Run{};
  Copy(run.id, s.run);
  run.start = s.time;
  run.firstMillis = s.millis;
  run.offset = r.end;
  if (r.readings > 0) AddMark(r, r.end, true, s.reading.range);
}

void TakeChannel(Channel& c, std::uint64_t at, const kestrawl::Reading& s) {
  const kestrawl::RangeSpan* span = kestrawl::SpanOf(s.range);
  double volts = span ? kestrawl::Volts(*span, s.reading) : 0;
  Clip clip = s.reading == 0                      ? Clip::kLow
              : s.reading == kestrawl::kFullScale ? Clip::kHigh
                                                  : Clip::kNone;
  int order = static_cast<int>(s.order);
  Add(c.strips[order], at, static_cast<float>(volts), clip);
  Add(c.volts[order], volts);
  Add(c.counts[order], s.reading);
}

}  // namespace

void Reset(Recording& recording) {
  recording = Recording{};
}

void Take(Recording& r, const csv::Row& s) {
  const kestrawl::Reading& reading = s.reading;
  if (reading.channel >= kChannels || reading.range >= kestrawl::kRangeCount) return;
  if (NewRun(r, s)) StartRun(r, s);
  Run& run = r.runs[r.runCount - 1];
  if (run.cycles == 0 || s.cycle != run.lastCycle) {
    ++run.cycles;
    ++r.cycles;
  }
  run.lastCycle = s.cycle;
  run.lastMillis = s.millis;
  run.end = s.time;
  if (r.readings == 0) {
    r.base = static_cast<std::uint16_t>(reading.base);
  } else if (reading.base != r.base) {
    r.otherBase = true;
  }
  // Where the reading stands on the page's time axis: the runs laid end to end, each from
  // its first reading on.
  std::uint64_t at = run.offset + (s.millis >= run.firstMillis ? s.millis - run.firstMillis : 0);
  if (r.readings > 0 && reading.range != r.range) AddMark(r, at, false, reading.range);
  r.range = reading.range;
  r.rangeUsed[reading.range] = true;
  if (at + 1 > r.end) r.end = at + 1;
  r.lastAt = at;
  TakeChannel(r.channels[reading.channel], at, reading);
  ++r.readings;
}

std::uint64_t AtOfLast(const Recording& r) {
  return r.lastAt;
}

// --- the page --------------------------------------------------------------------------

namespace {

// A chart's drawing area in its own units, about as many as it has pixels on a laptop's
// screen: the plot from x 24 to 196 and y 4 to 64, the range's limits written to its left
// and the time below it.
constexpr int kLeft = 24;
constexpr int kWidth = 172;
constexpr int kTopY = 4;
constexpr int kHeight = 60;
constexpr const char* kViewBox = "0 0 200 76";

constexpr const char* kStyle = R"(<style>
:root{--ink:#1b1b1b;--line:#0b57d0;--other:#8c8c8c;--flag:#c5221f;--rule:#d0d0d0}
*{box-sizing:border-box}
body{margin:12px 16px;font:13px/1.35 system-ui,sans-serif;color:var(--ink);background:#fff}
h1{font-size:18px;margin:0 0 6px}
h2{font-size:14px;margin:14px 0 6px}
.facts{display:grid;grid-template-columns:max-content auto;gap:1px 12px;margin:0}
.facts dt{font-weight:600}
.facts dd{margin:0}
table{border-collapse:collapse;font-variant-numeric:tabular-nums}
th,td{padding:1px 8px;border-bottom:1px solid var(--rule);text-align:right}
th:first-child,td:first-child,td.text,th.text{text-align:left}
.verdict pre{margin:0;padding:6px 8px;background:#f4f4f4;border-left:4px solid var(--line);font:12px/1.35 ui-monospace,monospace;white-space:pre-wrap}
.grid{display:grid;grid-template-columns:repeat(8,minmax(0,1fr));gap:4px}
.chart{margin:0;border:1px solid var(--rule);padding:1px 2px;break-inside:avoid}
.chart.flagged{border:2px solid var(--flag);padding:0 1px}
.chart svg{display:block;width:100%;height:auto}
.chart figcaption{font-size:11px;line-height:1.2}
.chart.flagged figcaption{color:var(--flag);font-weight:600}
svg text{font:10px system-ui,sans-serif;fill:#555}
.frame{fill:none;stroke:var(--rule)}
.zero{stroke:var(--rule);stroke-dasharray:2 2}
.main{fill:none;stroke:var(--line);stroke-width:1.2;stroke-linejoin:round}
.other{fill:none;stroke:var(--other);stroke-width:.8;opacity:.35}
.clip{stroke:var(--flag);stroke-width:2}
.range{stroke:#e37400;stroke-dasharray:3 2}
.run{stroke:var(--ink);stroke-width:.8}
.legend{font-size:12px;color:#444;margin:4px 0}
.legend span{margin-right:14px;white-space:nowrap}
.key{display:inline-block;width:16px;height:0;vertical-align:middle;margin-right:4px;border-top:2px solid}
tr.flagged td{color:var(--flag)}
.held{fill:var(--flag);opacity:.15}
@media (max-width:1000px){.grid{grid-template-columns:repeat(6,minmax(0,1fr))}}
@media (max-width:700px){.grid{grid-template-columns:repeat(4,minmax(0,1fr))}}
@media print{
@page{size:A4 landscape;margin:10mm}
body{margin:0;font-size:9pt}
.grid{grid-template-columns:repeat(8,minmax(0,1fr));gap:2mm}
.charts{break-before:page}
.figures{break-before:page}
.chart figcaption{font-size:7pt}
th,td{padding:0 4px}
}
</style>
)";

// What the page draws of the verdict: the byte order drawn and the other one faint behind
// it, and each channel's caption, worded once for its chart and its row of the table.
struct Drawn {
  kestrawl::ByteOrder order = kestrawl::ByteOrder::kManual;
  kestrawl::ByteOrder other = kestrawl::ByteOrder::kHighFirst;
  bool decided = false;
  const char* captions[kChannels] = {};  // what the verdict found on a channel, or nullptr
  char text[kChannels][kCaptionSize] = {};
  // The cycles a finding that comes and goes held in, marked on the channel's chart: from
  // the first of them to the end of the last, on the page's time axis.
  struct Held {
    std::uint64_t from = 0, to = 0;
  };
  static constexpr int kMostHeld = 4;
  Held held[kChannels][kMostHeld] = {};
  int heldCount[kChannels] = {};
};

int Index(kestrawl::ByteOrder order) {
  return static_cast<int>(order);
}

// Appends the caption words of findings[at] to `caption`, after a semicolon if it holds
// some already, and returns how many findings they cover.
int Append(char (&caption)[kCaptionSize], const kestrawl::verdict::Findings& f, int at, int ch) {
  char words[kCaptionSize];
  int covered =
      kestrawl::verdict::Word(f, at, kestrawl::verdict::Words::kCaption, words, sizeof words, ch);
  std::size_t used = std::strlen(caption);
  if (words[0] != '\0')
    std::snprintf(caption + used, kCaptionSize - used, "%s%s", used ? "; " : "", words);
  return covered;
}

// The intermittent findings on a channel, each from its first cycle to the end of its last
// (a cycle taken as the recording's mean).
void MarkHeld(Drawn& d, const kestrawl::verdict::Findings& f, const Recording& r) {
  std::uint64_t cycle = r.cycles > 0 ? r.end / r.cycles : 0;
  for (int i = 0; i < f.count; ++i) {
    const kestrawl::verdict::Finding& g = f.list[i];
    if (!g.intermittent || g.consequence) continue;
    for (int ch = 0; ch < kChannels; ++ch)
      if (Names(g, ch) && d.heldCount[ch] < Drawn::kMostHeld)
        d.held[ch][d.heldCount[ch]++] = {g.held.firstSeen.at, g.held.lastSeen.at + cycle};
  }
}

void Draw(Drawn& d, const kestrawl::verdict::Findings& f) {
  d.order = f.Plausible();
  d.other = d.order == kestrawl::ByteOrder::kManual ? kestrawl::ByteOrder::kHighFirst
                                                    : kestrawl::ByteOrder::kManual;
  d.decided = f.order != kestrawl::verdict::Order::kUndecided;
  for (int ch = 0; ch < kChannels; ++ch) {
    Caption(f, ch, d.text[ch]);
    d.captions[ch] = d.text[ch][0] ? d.text[ch] : nullptr;
  }
}

void RangeName(html::Writer& out, std::uint8_t code) {
  char name[csv::kNameSize];
  csv::RangeName(code, name);
  out.Text(name);
}

void Hex(html::Writer& out, unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  out.Raw(text);
}

void Seconds(html::Writer& out, std::uint64_t millis) {
  out.Number(static_cast<double>(millis) / 1000.0, 3).Raw(" s");
}

// The span the charts' y axes show: every range the recording used.
kestrawl::RangeSpan Span(const Recording& r) {
  kestrawl::RangeSpan span{0, 0};
  bool any = false;
  for (int code = 0; code < kestrawl::kRangeCount; ++code) {
    if (!r.rangeUsed[code]) continue;
    const kestrawl::RangeSpan& s = *kestrawl::SpanOf(static_cast<kestrawl::uint>(code));
    span.low = any && span.low < s.low ? span.low : s.low;
    span.high = any && span.high > s.high ? span.high : s.high;
    any = true;
  }
  if (!any) span = *kestrawl::SpanOf(0);
  return span;
}

// --- the head --------------------------------------------------------------------------

void Title(html::Writer& out, const Recording& r, const char* file) {
  out.Raw("<title>Card at ");
  Hex(out, r.base, 3);
  out.Raw(": ").Text(file).Raw("</title>\n");
}

// A reading's time where the recording has it, and its seconds since the run began.
void When(html::Writer& out, std::uint64_t time, std::uint64_t millis) {
  out.Raw("<td class=\"text\">");
  if (time != 0) {
    char text[csv::kTimeSize];
    csv::TimeText(time, text);
    out.Text(text).Raw(" (");
  }
  Seconds(out, millis);
  out.Raw(time != 0 ? ")</td>" : "</td>");
}

void RunRow(html::Writer& out, const Run& run, std::uint32_t number) {
  out.Raw("<tr><td>").Number(static_cast<long long>(number)).Raw("</td><td class=\"text\">");
  out.Text(run.id[0] ? run.id : "(not named in the recording)").Raw("</td>");
  When(out, run.start, run.firstMillis);
  When(out, run.end, run.lastMillis);
  out.Raw("<td>").Number(static_cast<long long>(run.cycles)).Raw("</td></tr>\n");
}

void Runs(html::Writer& out, const Recording& r) {
  out.Raw(
      "<table class=\"runs\"><thead><tr><th>run</th><th class=\"text\">identifier</th>"
      "<th class=\"text\">start (seconds)</th><th class=\"text\">end (seconds)</th>"
      "<th>cycles</th></tr></thead><tbody>\n");
  for (int i = 0; i < r.runCount; ++i) {
    std::uint32_t number = static_cast<std::uint32_t>(i + 1);
    if (i == r.runCount - 1 && r.allRuns > static_cast<std::uint32_t>(r.runCount)) {
      out.Raw("<tr><td></td><td class=\"text\" colspan=\"4\">")
          .Number(static_cast<long long>(r.allRuns - static_cast<std::uint32_t>(r.runCount)))
          .Raw(" more runs</td></tr>\n");
      number = r.allRuns;
    }
    RunRow(out, r.runs[i], number);
  }
  out.Raw("</tbody></table>\n");
}

void Ranges(html::Writer& out, const Recording& r) {
  bool first = true;
  for (int code = 0; code < kestrawl::kRangeCount; ++code) {
    if (!r.rangeUsed[code]) continue;
    if (!first) out.Raw(", ");
    RangeName(out, static_cast<std::uint8_t>(code));
    out.Raw(" (").Number(static_cast<long long>(code)).Raw(")");
    first = false;
  }
  if (r.allMarks > 0) {
    std::uint32_t changes = 0;
    for (int i = 0; i < r.markCount; ++i) changes += r.marks[i].run ? 0 : 1;
    out.Raw("; ").Number(static_cast<long long>(changes)).Raw(" change");
    out.Raw(changes == 1 ? "" : "s").Raw(" marked on the charts");
  }
}

void Head(html::Writer& out, const Recording& r, const Drawn& d, const char* file) {
  out.Raw("<header>\n<h1>Card at ");
  Hex(out, r.base, 3);
  out.Raw(": ").Text(file).Raw("</h1>\n<dl class=\"facts\">\n<dt>base address</dt><dd>");
  Hex(out, r.base, 3);
  if (r.otherBase) out.Raw(" (the first row's; later rows name others)");
  out.Raw("</dd>\n<dt>cycles</dt><dd>").Number(static_cast<long long>(r.cycles));
  out.Raw(" (").Number(static_cast<long long>(r.readings)).Raw(" readings)</dd>\n");
  out.Raw("<dt>ranges</dt><dd>");
  Ranges(out, r);
  out.Raw("</dd>\n<dt>byte order drawn</dt><dd>").Raw(kestrawl::NameOf(d.order));
  out.Raw(d.decided ? " (the verdict's)" : " (the manual's: the verdict is undecided)");
  out.Raw("; the ").Raw(kestrawl::NameOf(d.other)).Raw(" order faint behind it</dd>\n</dl>\n");
  Runs(out, r);
  out.Raw("</header>\n");
}

void VerdictLines(html::Writer& out, const Verdict& v) {
  out.Raw("<section class=\"verdict\">\n<h2>Verdict</h2>\n<pre>");
  for (int i = 0; i < v.count; ++i) out.Text(v.lines[i]).Raw("\n");
  out.Raw("</pre>\n</section>\n");
}

// --- the charts ------------------------------------------------------------------------

struct Axes {
  kestrawl::RangeSpan span;
  std::uint64_t end;
};

long long X(const Axes& a, double millis) {
  double x = kLeft + millis * kWidth / static_cast<double>(a.end);
  return static_cast<long long>(x + 0.5);
}

long long Y(const Axes& a, double volts) {
  double f = (volts - a.span.low) / (a.span.high - a.span.low);
  f = f < 0 ? 0 : f > 1 ? 1 : f;
  return static_cast<long long>(kTopY + (1 - f) * kHeight + 0.5);
}

void Point(html::Writer& out, bool& first, long long x, long long y) {
  out.Raw(first ? "M" : " ").Number(x).Raw(" ").Number(y);
  first = false;
}

// The strip as one line through every bucket's lowest and highest volts, so that a bucket
// of many readings shows their spread and a bucket of one is a point on the line.
void Line(html::Writer& out, const Strip& strip, const Axes& a, const char* cls) {
  out.Raw("<path class=\"").Raw(cls).Raw("\" d=\"");
  bool first = true;
  bool rising = true;
  for (int i = 0; i < Reach(strip); ++i) {
    const Bucket& b = strip.buckets[i];
    if (!b.used) continue;
    long long x = X(a, (i + 0.5) * static_cast<double>(strip.width));
    long long low = Y(a, b.low), high = Y(a, b.high);
    Point(out, first, x, rising ? low : high);
    if (low != high) Point(out, first, x, rising ? high : low);
    rising = !rising;
  }
  out.Raw("\"/>");
}

void Clipped(html::Writer& out, const Strip& strip, const Axes& a) {
  bool any = false;
  for (int i = 0; i < Reach(strip); ++i) {
    const Bucket& b = strip.buckets[i];
    if (!b.clippedLow && !b.clippedHigh) continue;
    if (!any) out.Raw("<path class=\"clip\" d=\"");
    any = true;
    long long x = X(a, (i + 0.5) * static_cast<double>(strip.width));
    if (b.clippedHigh) out.Raw("M").Number(x).Raw(" ").Number(kTopY).Raw("v5");
    if (b.clippedLow) out.Raw("M").Number(x).Raw(" ").Number(kTopY + kHeight).Raw("v-5");
  }
  if (any) out.Raw("\"/>");
}

void Marks(html::Writer& out, const Recording& r, const Axes& a, bool labels) {
  for (int i = 0; i < r.markCount; ++i) {
    const Mark& m = r.marks[i];
    long long x = X(a, static_cast<double>(m.at));
    out.Raw("<path class=\"").Raw(m.run ? "run" : "range").Raw("\" d=\"M").Number(x);
    out.Raw(" ").Number(kTopY).Raw("v").Number(kHeight).Raw("\"/>");
    if (labels && !m.run) {
      out.Raw("<text x=\"").Number(x + 2).Raw("\" y=\"").Number(kTopY + 8).Raw("\">");
      RangeName(out, m.range);
      out.Raw("</text>");
    }
  }
}

// As few decimals as show a range's limit exactly: 10, 2.5, 1.25, 0.625.
int Decimals(double limit) {
  int d = 0;
  for (double scaled = limit; d < 3 && std::fabs(scaled - std::round(scaled)) > 1e-9; ++d)
    scaled *= 10;
  return d;
}

void Frame(html::Writer& out, const Axes& a) {
  out.Raw("<rect class=\"frame\" x=\"").Number(kLeft).Raw("\" y=\"").Number(kTopY);
  out.Raw("\" width=\"").Number(kWidth).Raw("\" height=\"").Number(kHeight).Raw("\"/>");
  if (a.span.low < 0 && a.span.high > 0) {
    out.Raw("<path class=\"zero\" d=\"M").Number(kLeft).Raw(" ").Number(Y(a, 0));
    out.Raw("h").Number(kWidth).Raw("\"/>");
  }
  out.Raw("<text x=\"").Number(kLeft - 3).Raw("\" y=\"").Number(kTopY + 7);
  out.Raw("\" text-anchor=\"end\">").Number(a.span.high, Decimals(a.span.high)).Raw(" V</text>");
  out.Raw("<text x=\"").Number(kLeft - 3).Raw("\" y=\"").Number(kTopY + kHeight);
  out.Raw("\" text-anchor=\"end\">").Number(a.span.low, Decimals(a.span.low));
  out.Raw(" V</text><text x=\"").Number(kLeft).Raw("\" y=\"").Number(kTopY + kHeight + 11);
  out.Raw("\">0 s</text><text x=\"").Number(kLeft + kWidth).Raw("\" y=\"");
  out.Number(kTopY + kHeight + 11).Raw("\" text-anchor=\"end\">");
  Seconds(out, a.end);
  out.Raw("</text>");
}

void HeldMarks(html::Writer& out, const Drawn& d, const Axes& a, int ch) {
  for (int i = 0; i < d.heldCount[ch]; ++i) {
    long long from = X(a, static_cast<double>(d.held[ch][i].from));
    long long to = X(a, static_cast<double>(d.held[ch][i].to));
    if (to > kLeft + kWidth) to = kLeft + kWidth;
    out.Raw("<rect class=\"held\" x=\"").Number(from).Raw("\" y=\"").Number(kTopY);
    out.Raw("\" width=\"").Number(to > from ? to - from : 1).Raw("\" height=\"").Number(kHeight);
    out.Raw("\"/>");
  }
}

void Chart(html::Writer& out, const Recording& r, const Drawn& d, const Axes& a, int ch) {
  const Channel& c = r.channels[ch];
  const char* finding = d.captions[ch];
  out.Raw(finding ? "<figure class=\"chart flagged\" id=\"ch" : "<figure class=\"chart\" id=\"ch");
  out.Number(static_cast<long long>(ch)).Raw("\"><svg viewBox=\"").Raw(kViewBox);
  out.Raw("\" role=\"img\" aria-label=\"channel ").Number(static_cast<long long>(ch));
  out.Raw(", volts over time\">");
  Frame(out, a);
  HeldMarks(out, d, a, ch);
  Marks(out, r, a, ch == 0);
  Line(out, c.strips[Index(d.other)], a, "other");
  Line(out, c.strips[Index(d.order)], a, "main");
  Clipped(out, c.strips[Index(d.order)], a);
  out.Raw("</svg><figcaption>channel ").Number(static_cast<long long>(ch));
  if (finding) out.Raw(": ").Text(finding);
  out.Raw("</figcaption></figure>\n");
}

void Legend(html::Writer& out, const Drawn& d) {
  out.Raw(
      "<p class=\"legend\"><span><i class=\"key\" style=\"border-color:var(--line)\">"
      "</i>volts, ");
  out.Raw(kestrawl::NameOf(d.order))
      .Raw(" order (lowest and highest of each stretch of time)</span>");
  out.Raw("<span><i class=\"key\" style=\"border-color:var(--other);opacity:.5\"></i>the ");
  out.Raw(kestrawl::NameOf(d.other)).Raw(" order</span>");
  out.Raw(
      "<span><i class=\"key\" style=\"border-color:#e37400;border-top-style:dashed\"></i>"
      "range change</span><span><i class=\"key\" style=\"border-color:var(--ink)\"></i>"
      "a new run</span><span><i class=\"key\" style=\"border-color:var(--flag)\"></i>"
      "clipped (000 or FFF) at the edge it reached</span>"
      "<span>red outline: a channel the verdict names</span>"
      "<span><i class=\"key\" style=\"border-color:var(--flag);opacity:.3;border-top-width:6px\">"
      "</i>the cycles a finding that comes and goes held in</span></p>\n");
}

void Charts(html::Writer& out, const Recording& r, const Drawn& d) {
  Axes a{Span(r), r.end > 0 ? r.end : 1};
  out.Raw("<section class=\"charts\">\n<h2>Channels 0 to 47, volts over time</h2>\n");
  Legend(out, d);
  out.Raw("<div class=\"grid\">\n");
  for (int ch = 0; ch < kChannels; ++ch) Chart(out, r, d, a, ch);
  out.Raw("</div>\n</section>\n");
}

// --- the figures -----------------------------------------------------------------------

void Cells(html::Writer& out, const Figures& f, int decimals, int noiseDecimals) {
  out.Raw("<td>").Number(f.low, decimals).Raw("</td><td>").Number(f.mean, decimals + 1);
  out.Raw("</td><td>").Number(f.high, decimals).Raw("</td><td>");
  out.Number(Noise(f), noiseDecimals).Raw("</td>");
}

void Table(html::Writer& out, const Recording& r, const Drawn& d) {
  out.Raw("<section class=\"figures\">\n<h2>Figures, ").Raw(kestrawl::NameOf(d.order));
  out.Raw(
      " order</h2>\n<table><thead><tr><th rowspan=\"2\">channel</th>"
      "<th colspan=\"4\">volts</th><th colspan=\"4\">counts</th>"
      "<th rowspan=\"2\" class=\"text\">finding</th></tr>\n<tr>"
      "<th>min</th><th>mean</th><th>max</th><th>noise</th>"
      "<th>min</th><th>mean</th><th>max</th><th>noise</th></tr></thead><tbody>\n");
  for (int ch = 0; ch < kChannels; ++ch) {
    const Channel& c = r.channels[ch];
    out.Raw(d.captions[ch] ? "<tr class=\"flagged\"><td>" : "<tr><td>");
    out.Number(static_cast<long long>(ch)).Raw("</td>");
    Cells(out, c.volts[Index(d.order)], 4, 5);
    Cells(out, c.counts[Index(d.order)], 0, 2);
    out.Raw("<td class=\"text\">");
    if (d.captions[ch]) out.Text(d.captions[ch]);
    out.Raw("</td></tr>\n");
  }
  out.Raw(
      "</tbody></table>\n<p class=\"legend\">noise: the standard deviation of the "
      "channel's readings about their mean</p>\n</section>\n");
}

}  // namespace

void Caption(const kestrawl::verdict::Findings& f, int ch, char (&caption)[kCaptionSize]) {
  using kestrawl::verdict::Kind;
  caption[0] = '\0';
  for (int i = 0; i < f.count; ++i)
    if (f.list[i].kind != Kind::kStuckLine && Names(f.list[i], ch)) Append(caption, f, i, ch);
  for (int i = 0; i < f.count;)
    i += f.list[i].kind == Kind::kStuckLine && Names(f.list[i], ch) ? Append(caption, f, i, ch) : 1;
}

void Write(const Recording& r, const Verdict& v, const char* file, html::Writer& out) {
  out.Raw(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  Title(out, r, file);
  out.Raw(kStyle).Raw("</head>\n<body>\n");
  Drawn d;
  Draw(d, v.findings);
  MarkHeld(d, v.findings, r);
  Head(out, r, d, file);
  VerdictLines(out, v);
  Charts(out, r, d);
  Table(out, r, d);
  out.Raw("</body>\n</html>\n");
  out.Flush();
}

}  // namespace page
