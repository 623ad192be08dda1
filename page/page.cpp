#include "page/page.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "card/card.hpp"
#include "page/standing.hpp"
#include "recording/csv.hpp"
#include "verdict/wording.hpp"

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
  if (TakeRow(r, s)) TakeReading(r, s.reading, r.lastAt);
}

void TakeReading(Recording& r, const kestrawl::Reading& reading, std::uint64_t at) {
  TakeChannel(r.channels[reading.channel], at, reading);
}

bool TakeRow(Recording& r, const csv::Row& s) {
  const kestrawl::Reading& reading = s.reading;
  if (reading.channel >= kChannels || reading.range >= kestrawl::kRangeCount) return false;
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
    std::memcpy(r.label, s.label, sizeof r.label);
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
  ++r.readings;
  return true;
}

std::uint64_t AtOfLast(const Recording& r) {
  return r.lastAt;
}

// --- the page --------------------------------------------------------------------------

namespace {

// A chart's drawing area in its own units, about as many as it has pixels on a laptop's
// screen: the plot from x 33 to 196 and y 4 to 64, its axis's limits written to its left
// and the time below it.
constexpr int kLeft = 33;
constexpr int kWidth = 163;
constexpr int kTopY = 4;
constexpr int kHeight = 60;
constexpr const char* kViewBox = "0 0 200 76";

constexpr const char* kStyle = R"(<style>
:root{--ink:#1b1b1b;--line:#0b57d0;--other:#8c8c8c;--flag:#c5221f;--pass:#137333;--unread:#b06000;--rule:#d0d0d0}
*{box-sizing:border-box}
body{margin:12px 16px;font:13px/1.35 system-ui,sans-serif;color:var(--ink);background:#fff}
h1{font-size:18px;margin:0 0 6px}
h2{font-size:14px;margin:14px 0 6px}
.banner{display:flex;flex-wrap:wrap;gap:4px 14px;align-items:baseline;margin:0 0 8px;padding:6px 12px;border-radius:4px;color:#fff;font-size:15px;-webkit-print-color-adjust:exact;print-color-adjust:exact}
.banner.pass{background:var(--pass)}
.banner.no-fault-found{background:#3c6e47}
.banner.fault,.banner.undecided{background:var(--flag)}
.banner.setting{background:var(--unread)}
.banner b{font-size:22px;letter-spacing:.06em}
.banner .why{font-weight:600}
.bus{margin:0 0 8px;padding:4px 10px;border:2px solid var(--flag);color:var(--flag);font-weight:600}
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
svg text{font:8px system-ui,sans-serif;fill:#555}
svg text.limits{font-size:7px;fill:#999}
.frame{fill:none;stroke:var(--rule)}
.zero{stroke:var(--rule);stroke-dasharray:2 2}
.tick{stroke:#999}
.main{fill:none;stroke:var(--line);stroke-width:1.2;stroke-linejoin:round;vector-effect:non-scaling-stroke}
.other{fill:none;stroke:var(--other);stroke-width:.8;opacity:.35}
.clip{stroke:var(--flag);stroke-width:2}
.range{stroke:#e37400;stroke-dasharray:3 2}
.run{stroke:var(--ink);stroke-width:.8}
.legend{font-size:12px;color:#444;margin:4px 0}
.legend span{margin-right:14px;white-space:nowrap}
.key{display:inline-block;width:16px;height:0;vertical-align:middle;margin-right:4px;border-top:2px solid}
input.switch{margin:0 4px 0 0;vertical-align:middle}
label.switch{margin-right:18px;font-size:12px;cursor:pointer}
.charts .other,.charts .other-key,.span-axis{display:none}
.show-other:checked~.grid .other,.show-other:checked~.legend .other-key{display:inline}
.show-full:checked~.grid .span-axis{display:inline}
.show-full:checked~.grid .fit-axis{display:none}
.show-full:checked~.grid .data{transform:var(--full)}
tr.flagged td{color:var(--flag)}
.cards td.status{font-weight:700}
.cards td:nth-child(2){white-space:nowrap}
.cards tr.fault td.status,.cards tr.undecided td.status,.cards tr.setting td.status{color:var(--flag)}
.cards tr.no-fault-found td.status{color:var(--pass)}
.cards tr.pass td.status{color:var(--pass)}
.cards tr.unread td.status,.cards tr.unread td{color:var(--unread)}
.batch~.card{margin-top:24px;border-top:3px solid var(--ink);padding-top:8px}
.held{fill:var(--flag);opacity:.15}
@media (max-width:1000px){.grid{grid-template-columns:repeat(6,minmax(0,1fr))}}
@media (max-width:700px){.grid{grid-template-columns:repeat(4,minmax(0,1fr))}}
@media print{
@page{size:A4 landscape;margin:8mm}
body{margin:0;font-size:8pt;line-height:1.2}
h1{font-size:12pt;margin:0 0 1mm}
h2{font-size:8.5pt;margin:1.5mm 0 1mm}
.banner{font-size:9pt;padding:1mm 3mm;margin:0 0 1.5mm}
.banner b{font-size:12pt}
.bus{padding:.5mm 2mm;margin:0 0 1.5mm}
header{display:grid;grid-template-columns:max-content auto;gap:0 6mm;align-items:start}
header h1,header .banner,header .bus{grid-column:1/-1}
.verdict pre{font-size:6.5pt;line-height:1.15;padding:1mm 2mm;columns:2;column-gap:6mm}
.grid{grid-template-columns:repeat(8,minmax(0,1fr));gap:1.2mm}
.chart figcaption{font-size:6.5pt;line-height:1.1}
.legend{font-size:7pt;margin:0 0 1mm}
input.switch,label.switch{display:none}
.figures{break-before:page}
.figures table{font-size:7pt;line-height:1.12}
th,td{padding:0 4px}
.batch~.card{break-before:page;margin:0;border:0;padding:0}
.cards{font-size:7.5pt}
}
</style>
)";

// What the page draws of the verdict: the byte order drawn and the other one faint behind
// it, and each channel's caption, worded once for its chart and its row of the table.
struct Drawn {
  kestrawl::ByteOrder order = kestrawl::ByteOrder::kManual;
  kestrawl::ByteOrder other = kestrawl::ByteOrder::kHighFirst;
  bool decided = false;
  bool showOther = false;  // the other order's line at first: where the verdict finds it
  const char* captions[kChannels] = {};  // what the verdict found on a channel, or nullptr
  char text[kChannels][kCaptionSize] = {};
  char stuck[kCaptionSize] = "";  // the stuck data lines, said once for every channel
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
    // A stuck line is named once, with its cycles, at the top: not on every chart.
    if (!g.intermittent || g.consequence || g.kind == kestrawl::verdict::Kind::kStuckLine) continue;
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
  d.showOther = f.order == kestrawl::verdict::Order::kHighFirst;
  StuckLines(f, d.stuck);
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

// Pass or fail at a glance: the word, in colour, with the verdict's first line and why; and
// the stuck data lines, named once here rather than on every chart.
void Banner(html::Writer& out, const Verdict& v, const Drawn& d) {
  Standing standing = StandingOf(v.findings);
  char why[kCaptionSize * 2];
  Why(v.findings, why, sizeof why);
  out.Raw("<p class=\"banner ").Raw(WordOf(standing)).Raw("\"><b>");
  out.Raw(BannerOf(standing)).Raw("</b><span>");
  out.Text(v.answer);
  out.Raw("</span>");
  if (why[0] != '\0') out.Raw("<span class=\"why\">").Text(why).Raw("</span>");
  out.Raw("</p>\n");
  if (d.stuck[0] == '\0') return;
  out.Raw("<p class=\"bus\">On every channel: ").Text(d.stuck);
  out.Raw(" (a data line every reading passes through; not outlined on each chart)</p>\n");
}

void Head(html::Writer& out, const Recording& r, const Drawn& d, const Verdict& v,
          const char* file) {
  char title[kTitleSize];
  TitleOf(r, file, title);
  out.Raw("<header>\n<h1>").Text(title).Raw("</h1>\n");
  Banner(out, v, d);
  out.Raw("<dl class=\"facts\">\n");
  if (r.label[0] != '\0') out.Raw("<dt>card label</dt><dd>").Text(r.label).Raw("</dd>\n");
  out.Raw("<dt>base address</dt><dd>");
  Base(out, r.base);
  if (r.otherBase) out.Raw(" (the first row's; later rows name others)");
  out.Raw("</dd>\n<dt>cycles</dt><dd>").Number(static_cast<long long>(r.cycles));
  out.Raw(" (").Number(static_cast<long long>(r.readings)).Raw(" readings)</dd>\n");
  out.Raw("<dt>ranges</dt><dd>");
  Ranges(out, r);
  out.Raw("</dd>\n<dt>byte order drawn</dt><dd>").Raw(kestrawl::NameOf(d.order));
  out.Raw(d.decided ? " (the verdict's)" : " (the manual's: the verdict is undecided)");
  out.Raw("; the ").Raw(kestrawl::NameOf(d.other)).Raw(" order faint behind it, ");
  out.Raw(d.showOther ? "shown" : "hidden").Raw(" at first</dd>\n");
  // What judged the readings: the program, its limits, the bench's windows.
  const kestrawl::verdict::Findings& f = v.findings;
  out.Raw("<dt>judged by</dt><dd>kestrawl-diag ").Raw(KESTRAWL_VERSION);
  out.Raw(", noise limit ").Number(static_cast<long long>(f.usualNoise)).Raw(" counts");
  if (f.windowsFile[0] != '\0') {
    char digest[32];
    std::snprintf(digest, sizeof digest, "%016llx",
                  static_cast<unsigned long long>(f.windowsDigest));
    out.Raw(", windows ").Text(f.windowsFile).Raw(" (fnv1a64 ").Raw(digest).Raw(")");
  }
  out.Raw("</dd>\n</dl>\n");
  Runs(out, r);
  out.Raw("</header>\n");
}

void VerdictLines(html::Writer& out, const Verdict& v) {
  out.Raw("<section class=\"verdict\">\n<h2>Verdict</h2>\n<pre>");
  for (int i = 0; i < v.count; ++i) out.Text(v.lines[i]).Raw("\n");
  out.Raw("</pre>\n</section>\n");
}

// --- the charts ------------------------------------------------------------------------

// A span of volts on a chart's y axis, from `low` at its foot to `high` at its top.
struct Scale {
  double low;
  double high;
};

struct Axes {
  Scale span;  // the range's limits (of every range used)
  std::uint64_t end;
};

// The least a channel's own axis spans, in counts, so that a steady input's count or two of
// noise shows as noise, not as a line from foot to top; and the room left above and below
// its readings, as a part of what they span.
constexpr double kLeastCounts = 8;
constexpr double kRoom = 0.1;

long long X(const Axes& a, double millis) {
  double x = kLeft + millis * kWidth / static_cast<double>(a.end);
  return static_cast<long long>(x + 0.5);
}

long long Y(const Scale& s, double volts) {
  double f = (volts - s.low) / (s.high - s.low);
  f = f < 0 ? 0 : f > 1 ? 1 : f;
  return static_cast<long long>(kTopY + (1 - f) * kHeight + 0.5);
}

// A channel's own axis: its lowest to highest reading and a little room, at least
// kLeastCounts counts, within the range's limits.
Scale Fit(const Figures& volts, const Scale& span) {
  if (volts.count == 0) return span;
  double count = (span.high - span.low) / kestrawl::kFullScale;
  double width = volts.high - volts.low;
  double room = std::fmax(width * kRoom, count);
  double least = kLeastCounts * count;
  if (width + 2 * room < least) room = (least - width) / 2;
  Scale fit{volts.low - room, volts.high + room};
  if (fit.low < span.low) fit = {span.low, std::fmin(span.high, span.low + (fit.high - fit.low))};
  if (fit.high > span.high)
    fit = {std::fmax(span.low, span.high - (fit.high - fit.low)), span.high};
  return fit;
}

void Point(html::Writer& out, bool& first, long long x, long long y) {
  out.Raw(first ? "M" : " ").Number(x).Raw(" ").Number(y);
  first = false;
}

// The strip as one line through every bucket's lowest and highest volts, so that a bucket
// of many readings shows their spread and a bucket of one is a point on the line.
void Line(html::Writer& out, const Strip& strip, const Axes& a, const Scale& s, const char* cls) {
  out.Raw("<path class=\"").Raw(cls).Raw("\" d=\"");
  bool first = true;
  bool rising = true;
  for (int i = 0; i < Reach(strip); ++i) {
    const Bucket& b = strip.buckets[i];
    if (!b.used) continue;
    long long x = X(a, (i + 0.5) * static_cast<double>(strip.width));
    long long low = Y(s, b.low), high = Y(s, b.high);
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

// As many decimals as tell a tenth of an axis of `width` volts: 3 for 20 mV.
int DecimalsFor(double width) {
  int d = static_cast<int>(std::ceil(-std::log10(width / 10)));
  return d < 0 ? 0 : d > 4 ? 4 : d;
}

void Label(html::Writer& out, long long y, double volts, int decimals, const char* unit) {
  out.Raw("<text x=\"").Number(kLeft - 3).Raw("\" y=\"").Number(y);
  out.Raw("\" text-anchor=\"end\">").Number(volts, decimals).Raw(unit).Raw("</text>");
}

void Zero(html::Writer& out, const Scale& s) {
  if (s.low >= 0 || s.high <= 0) return;
  out.Raw("<path class=\"zero\" d=\"M").Number(kLeft).Raw(" ").Number(Y(s, 0));
  out.Raw("h").Number(kWidth).Raw("\"/>");
}

// The y axis twice: a channel's own, its readings' lowest and highest with the range's
// limits beside them in grey, and the range's full span, which the switch shows instead.
void YAxes(html::Writer& out, const Axes& a, const Scale& fit) {
  int d = DecimalsFor(fit.high - fit.low);
  out.Raw("<g class=\"fit-axis\">");
  Zero(out, fit);
  Label(out, kTopY + 7, fit.high, d, "");
  Label(out, kTopY + kHeight, fit.low, d, "");
  out.Raw("<text class=\"limits\" x=\"")
      .Number(kLeft - 3)
      .Raw("\" y=\"")
      .Number(kTopY + kHeight / 2 + 3);
  out.Raw("\" text-anchor=\"end\">").Number(a.span.low, Decimals(a.span.low)).Raw("\xE2\x80\xA6");
  out.Number(a.span.high, Decimals(a.span.high)).Raw("</text></g><g class=\"span-axis\">");
  Zero(out, a.span);
  Label(out, kTopY + 7, a.span.high, Decimals(a.span.high), " V");
  Label(out, kTopY + kHeight, a.span.low, Decimals(a.span.low), " V");
  out.Raw("</g>");
}

// Round steps of time for the x axis's labels, in seconds: the least that gives at most
// kMostTicks steps across the recording.
constexpr std::uint64_t kSteps[] = {1,   2,   5,    10,   15,   30,    60,    120,   300,
                                    600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400};
constexpr std::uint64_t kMostTicks = 4;

void TimeText(html::Writer& out, std::uint64_t seconds, std::uint64_t step) {
  if (seconds == 0) {
    out.Raw("0");
  } else if (step < 60) {
    out.Number(static_cast<long long>(seconds)).Raw(" s");
  } else if (step < 3600) {
    out.Number(static_cast<long long>(seconds / 60)).Raw(" min");
  } else {
    out.Number(static_cast<long long>(seconds / 3600)).Raw(" h");
  }
}

void XAxis(html::Writer& out, const Axes& a) {
  std::uint64_t step = kSteps[sizeof kSteps / sizeof kSteps[0] - 1];
  for (std::uint64_t s : kSteps)
    if (s * 1000 * kMostTicks >= a.end) {
      step = s;
      break;
    }
  for (std::uint64_t t = 0; t * 1000 <= a.end; t += step) {
    long long x = X(a, static_cast<double>(t * 1000));
    out.Raw("<path class=\"tick\" d=\"M").Number(x).Raw(" ").Number(kTopY + kHeight);
    out.Raw("v2\"/><text x=\"").Number(x).Raw("\" y=\"").Number(kTopY + kHeight + 10);
    out.Raw(t == 0 ? "\">" : "\" text-anchor=\"middle\">");
    TimeText(out, t, step);
    out.Raw("</text>");
  }
}

// A matrix that takes the channel's own axis to the range's full span, for the switch.
void FullSpan(html::Writer& out, const Scale& fit, const Scale& span) {
  double k = (fit.high - fit.low) / (span.high - span.low);
  double b = kTopY * (1 - k) + kHeight * (span.high - fit.high) / (span.high - span.low);
  out.Raw("<g class=\"data\" style=\"--full:matrix(1,0,0,").Number(k, 6).Raw(",0,");
  out.Number(b, 3).Raw(")\">");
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

void Chart(html::Writer& out, const Recording& r, const Drawn& d, const Axes& a, const char* id,
           int ch) {
  const Channel& c = r.channels[ch];
  const char* finding = d.captions[ch];
  Scale fit = Fit(c.volts[Index(d.order)], a.span);
  out.Raw(finding ? "<figure class=\"chart flagged\" id=\"" : "<figure class=\"chart\" id=\"");
  if (id[0] != '\0') out.Text(id).Raw("-");
  out.Raw("ch").Number(static_cast<long long>(ch)).Raw("\"><svg viewBox=\"").Raw(kViewBox);
  out.Raw("\" role=\"img\" aria-label=\"channel ").Number(static_cast<long long>(ch));
  out.Raw(", volts over time\"><rect class=\"frame\" x=\"").Number(kLeft).Raw("\" y=\"");
  out.Number(kTopY).Raw("\" width=\"").Number(kWidth).Raw("\" height=\"").Number(kHeight);
  out.Raw("\"/>");
  HeldMarks(out, d, a, ch);
  YAxes(out, a, fit);
  XAxis(out, a);
  Marks(out, r, a, ch == 0);
  Line(out, c.strips[Index(d.other)], a, a.span, "other");
  FullSpan(out, fit, a.span);
  Line(out, c.strips[Index(d.order)], a, fit, "main");
  out.Raw("</g>");
  Clipped(out, c.strips[Index(d.order)], a);
  out.Raw("</svg><figcaption>channel ").Number(static_cast<long long>(ch));
  if (finding) out.Raw(": ").Text(finding);
  out.Raw("</figcaption></figure>\n");
}

void Key(html::Writer& out, const char* style, const char* words) {
  out.Raw("<span><i class=\"key\" style=\"").Raw(style).Raw("\"></i>").Raw(words).Raw("</span>");
}

void Legend(html::Writer& out, const Drawn& d) {
  out.Raw("<p class=\"legend\"><span><i class=\"key\" style=\"border-color:var(--line)\"></i>");
  out.Raw("volts, ").Raw(kestrawl::NameOf(d.order));
  out.Raw(" order (lowest and highest of each stretch of time)</span>");
  out.Raw(
      "<span class=\"other-key\"><i class=\"key\" style=\"border-color:var(--other)\"></i>the ");
  out.Raw(kestrawl::NameOf(d.other)).Raw(" order, on the range&#39;s full span</span>");
  Key(out, "border-color:#e37400;border-top-style:dashed", "range change");
  Key(out, "border-color:var(--ink)", "a new run");
  Key(out, "border-color:var(--flag)", "clipped (000 or FFF) at the edge it reached");
  out.Raw(
      "<span>y axis: each channel&#39;s own readings, the range&#39;s limits in grey beside "
      "it</span><span>red outline: a channel the verdict names</span>");
  Key(out, "border-color:var(--flag);opacity:.3;border-top-width:6px",
      "the cycles a finding that comes and goes held in");
  out.Raw("</p>\n");
}

// The switches, which need no script: the other byte order's line, shown at first only
// where the verdict finds that order, and every chart on the range's full span.
void Switch(html::Writer& out, const char* id, const char* which, bool on, const char* words) {
  out.Raw("<input type=\"checkbox\" class=\"switch show-").Raw(which).Raw("\" id=\"");
  if (id[0] != '\0') out.Text(id).Raw("-");
  out.Raw(which).Raw(on ? "\" checked>" : "\">").Raw("<label class=\"switch\" for=\"");
  if (id[0] != '\0') out.Text(id).Raw("-");
  out.Raw(which).Raw("\">").Raw(words).Raw("</label>\n");
}

void Charts(html::Writer& out, const Recording& r, const Drawn& d, const char* id) {
  Axes a{{Span(r).low, Span(r).high}, r.end > 0 ? r.end : 1};
  out.Raw("<section class=\"charts\">\n<h2>Channels 0 to 47, volts over time</h2>\n");
  Switch(out, id, "other", d.showOther, "the other byte order");
  Switch(out, id, "full", false, "every chart on the range&#39;s full span");
  Legend(out, d);
  out.Raw("<div class=\"grid\">\n");
  for (int ch = 0; ch < kChannels; ++ch) Chart(out, r, d, a, id, ch);
  out.Raw("</div>\n</section>\n");
}

// --- the figures -----------------------------------------------------------------------

void Cells(html::Writer& out, const Figures& f, int decimals) {
  out.Raw("<td>").Number(f.low, decimals).Raw("</td><td>").Number(f.mean, decimals + 1);
  out.Raw("</td><td>").Number(f.high, decimals).Raw("</td>");
}

// The verdict's noise, as it judged it: the median move from cycle to cycle, the moves of a
// glitch and those to and from a rail left out, beside the limit; in the verdict's order
// only, as the other order's moves were not judged.
void NoiseCells(html::Writer& out, const kestrawl::verdict::Findings& f, const Drawn& d, int ch) {
  using kestrawl::verdict::kMostNoiseLimit;
  const kestrawl::verdict::ChannelFigures& g = f.channels[ch];
  out.Raw("<td>");
  if (d.order == f.Plausible() && g.compared > 0) {
    if (g.noise > kMostNoiseLimit) out.Raw("&gt;");
    out.Number(static_cast<long long>(g.noise > kMostNoiseLimit ? kMostNoiseLimit : g.noise));
  }
  out.Raw("</td><td>").Number(static_cast<long long>(g.limit)).Raw("</td>");
}

void Table(html::Writer& out, const Recording& r, const Drawn& d,
           const kestrawl::verdict::Findings& f) {
  out.Raw("<section class=\"figures\">\n<h2>Figures, ").Raw(kestrawl::NameOf(d.order));
  out.Raw(
      " order</h2>\n<table><thead><tr><th rowspan=\"2\">channel</th>"
      "<th colspan=\"3\">volts</th><th colspan=\"5\">counts</th>"
      "<th rowspan=\"2\" class=\"text\">finding</th></tr>\n<tr>"
      "<th>min</th><th>mean</th><th>max</th>"
      "<th>min</th><th>mean</th><th>max</th><th>noise</th><th>limit</th></tr></thead><tbody>\n");
  for (int ch = 0; ch < kChannels; ++ch) {
    const Channel& c = r.channels[ch];
    out.Raw(d.captions[ch] ? "<tr class=\"flagged\"><td>" : "<tr><td>");
    out.Number(static_cast<long long>(ch)).Raw("</td>");
    Cells(out, c.volts[Index(d.order)], 4);
    Cells(out, c.counts[Index(d.order)], 0);
    NoiseCells(out, f, d, ch);
    out.Raw("<td class=\"text\">");
    if (d.captions[ch]) out.Text(d.captions[ch]);
    out.Raw("</td></tr>\n");
  }
  out.Raw(
      "</tbody></table>\n<p class=\"legend\">noise: the verdict&#39;s, the median of the "
      "channel&#39;s moves from one cycle to the next on one range, in counts, a glitch&#39;s "
      "moves and those to or from a rail left out; limit: the median move it was judged "
      "against</p>\n</section>\n");
}

}  // namespace

void Caption(const kestrawl::verdict::Findings& f, int ch, char (&caption)[kCaptionSize]) {
  using kestrawl::verdict::Kind;
  caption[0] = '\0';
  for (int i = 0; i < f.count; ++i)
    if (f.list[i].kind != Kind::kStuckLine && Names(f.list[i], ch)) Append(caption, f, i, ch);
}

void StuckLines(const kestrawl::verdict::Findings& f, char (&lines)[kCaptionSize]) {
  using kestrawl::verdict::Kind;
  lines[0] = '\0';
  for (int i = 0; i < f.count;)
    i += f.list[i].kind == Kind::kStuckLine ? Append(lines, f, i, -1) : 1;
}

void Begin(html::Writer& out, const char* title) {
  out.Raw(
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
  out.Text(title).Raw("</title>\n").Raw(kStyle).Raw("</head>\n<body>\n");
}

void Section(const Recording& r, const Verdict& v, const char* file, const char* id,
             html::Writer& out) {
  Drawn d;
  Draw(d, v.findings);
  out.Raw("<section class=\"card\"");
  if (id[0] != '\0') out.Raw(" id=\"").Text(id).Raw("\"");
  out.Raw(">\n");
  MarkHeld(d, v.findings, r);
  Head(out, r, d, v, file);
  VerdictLines(out, v);
  Charts(out, r, d, id);
  Table(out, r, d, v.findings);
  out.Raw("</section>\n");
}

void End(html::Writer& out) {
  out.Raw("</body>\n</html>\n");
  out.Flush();
}

void Base(html::Writer& out, unsigned base) {
  char text[16];
  std::snprintf(text, sizeof text, "%03X", base);
  out.Raw(text);
}

void TitleOf(const Recording& r, const char* file, char (&title)[kTitleSize]) {
  std::snprintf(title, kTitleSize, "Card %s%sat %03X: %s", r.label, r.label[0] ? " " : "", r.base,
                file);
}

void Write(const Recording& r, const Verdict& v, const char* file, html::Writer& out) {
  char title[kTitleSize];
  TitleOf(r, file, title);
  Begin(out, title);
  Section(r, v, file, "", out);
  End(out);
}

}  // namespace page
