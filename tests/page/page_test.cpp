// The page drawn from recordings made up here: its head, its charts and table as the
// verdict asks, its text escaped, nothing in it that reaches outside the file, and its
// size and memory fixed however long the recording.
#include "page/page.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using kestrawl::ByteOrder;
using kestrawl::verdict::Kind;
using kestrawl::verdict::Order;

bool Append(const char* data, std::size_t length, void* context) {
  static_cast<std::string*>(context)->append(data, length);
  return true;
}

// The made-up card: channel n reads 85 n + 8 in the manual order, the high-first order the
// same bytes swapped; channel 12 is dead (FFF) in both.
std::uint16_t ManualReading(int channel) {
  return channel == 12 ? 0xFFF : static_cast<std::uint16_t>(85 * channel + 8);
}
std::uint16_t Swapped(std::uint16_t reading) {
  std::uint16_t word = static_cast<std::uint16_t>(reading << 4);
  return static_cast<std::uint16_t>(((word & 0xFF) << 8 | word >> 8) >> 4);
}

struct Made {
  std::uint32_t cycles = 3;
  std::uint32_t restartAt = 0;  // cycles start again from 1 here (an appended run)
  std::uint8_t range = 0;
  std::uint32_t rangeChangeAt = 0;  // range 1 from this cycle on
  const char* run = nullptr;        // the run's name in every row
  std::uint64_t time = 0;           // the first row's time of day, UTC milliseconds
};

std::unique_ptr<page::Recording> Make(const Made& m) {
  auto r = std::make_unique<page::Recording>();
  page::Reset(*r);
  for (std::uint32_t c = 1; c <= m.cycles; ++c) {
    std::uint32_t cycle = m.restartAt && c >= m.restartAt ? c - m.restartAt + 1 : c;
    for (ByteOrder order : {ByteOrder::kHighFirst, ByteOrder::kManual})
      for (int ch = 0; ch < page::kChannels; ++ch) {
        bool manual = order == ByteOrder::kManual;
        csv::Row s;
        std::snprintf(s.run, sizeof s.run, "%s", m.run ? m.run : "");
        s.time = m.time ? m.time + (c - 1) * 1096 + (manual ? 48u : 0u) + ch : 0;
        s.millis = cycle * 1096 + static_cast<std::uint32_t>(manual ? 48 + ch : ch);
        s.cycle = cycle;
        s.reading.range = m.rangeChangeAt && c >= m.rangeChangeAt ? 1 : m.range;
        s.reading.order = order;
        s.reading.channel = static_cast<std::uint8_t>(ch);
        s.reading.reading = manual ? ManualReading(ch) : Swapped(ManualReading(ch));
        s.reading.base = 0x300;
        page::Take(*r, s);
      }
  }
  return r;
}

const char* const kLines[] = {"verdict on <3> readings & more", "byte order: manual"};

// A decided verdict that finds channel 12 at full scale.
page::Verdict Verdict(ByteOrder order = ByteOrder::kManual) {
  page::Verdict v;
  v.lines = kLines;
  v.count = 2;
  v.answer = kLines[0];
  v.findings.readings = 288;
  v.findings.order = order == ByteOrder::kManual ? Order::kManual : Order::kHighFirst;
  v.findings.list[v.findings.count++] = {
      .kind = Kind::kFullScale, .channels = std::uint64_t{1} << 12, .table = order};
  return v;
}

std::string Draw(const page::Recording& r, const page::Verdict& v, const char* file = "card.csv") {
  std::string text;
  html::Writer out(Append, &text);
  page::Write(r, v, file, out);
  return text;
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The figure of one channel, from its opening tag to its closing one.
std::string Figure(const std::string& text, int channel) {
  std::size_t at = text.find("id=\"ch" + std::to_string(channel) + "\"");
  if (at == std::string::npos) return "";
  at = text.rfind("<figure", at);
  return text.substr(at, text.find("</figure>", at) - at);
}

}  // namespace

TEST(Page, DrawsEveryChannelAndOutlinesTheOneTheVerdictNames) {
  std::string text = Draw(*Make({}), Verdict());
  EXPECT_EQ(Count(text, "<figure class=\"chart"), 48);
  EXPECT_EQ(Count(text, "<figure class=\"chart flagged\""), 1);
  std::string dead = Figure(text, 12);
  EXPECT_NE(dead.find("class=\"chart flagged\""), std::string::npos) << dead;
  EXPECT_NE(dead.find("<figcaption>channel 12: full scale on every cycle</figcaption>"),
            std::string::npos)
      << dead;
  // FFF is clipped: marked on channel 12's chart and on no other.
  EXPECT_NE(dead.find("class=\"clip\""), std::string::npos);
  EXPECT_EQ(Count(text, "class=\"clip\""), 1);
  // The table's row for it says so too, and the verdict's lines stand at the top, escaped.
  EXPECT_NE(text.find("<tr class=\"flagged\"><td>12</td>"), std::string::npos);
  EXPECT_NE(text.find("<pre>verdict on &lt;3&gt; readings &amp; more\nbyte order: manual\n"),
            std::string::npos);
  EXPECT_LT(text.find("<pre>verdict"), text.find("<figure"));
}

TEST(Page, ReachesNothingOutsideItself) {
  std::string text = Draw(*Make({}), Verdict(), "<img src=x onerror=alert(1)>.csv");
  EXPECT_EQ(text.find("<img"), std::string::npos);
  EXPECT_NE(text.find("&lt;img src=x onerror=alert(1)&gt;.csv"), std::string::npos);
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* outside : {"http:", "https:", "//", "href", "<script", "@import", "url(",
                              "<link", "<iframe", "<object", "<embed"})
    EXPECT_EQ(lower.find(outside), std::string::npos) << outside;
  // The only src= are the escaped file name's, in the title and the heading: text.
  EXPECT_EQ(Count(lower, "src="), 2);
  EXPECT_EQ(Count(lower, "&lt;img src="), 2);
}

TEST(Page, HeadSaysTheBaseTheRunsTheCyclesAndTheRanges) {
  std::string text = Draw(*Make({}), Verdict());
  EXPECT_NE(text.find("<title>Card at 300: card.csv</title>"), std::string::npos);
  EXPECT_NE(text.find("<dt>cycles</dt><dd>3 (288 readings)</dd>"), std::string::npos);
  EXPECT_NE(text.find("<dt>ranges</dt><dd>\xC2\xB1"
                      "5V (0)</dd>"),
            std::string::npos);
  EXPECT_EQ(Count(text, "<tr><td>1</td><td class=\"text\">"), 1);
}

TEST(Page, AnAppendedRunIsARunOfItsOwnAndMarked) {
  // Cycles 1 to 4, then 1 to 3 again: two runs, laid end to end on the time axis.
  auto r = Make({.cycles = 7, .restartAt = 5});
  EXPECT_EQ(r->allRuns, 2u);
  EXPECT_EQ(r->runs[0].cycles, 4u);
  EXPECT_EQ(r->runs[1].cycles, 3u);
  EXPECT_EQ(r->cycles, 7u);
  EXPECT_GT(r->runs[1].offset, r->runs[0].offset);
  std::string text = Draw(*r, Verdict());
  EXPECT_EQ(Count(text, "class=\"run\""), 48);  // a mark on every chart
  EXPECT_NE(text.find("<tr><td>2</td>"), std::string::npos);
}

TEST(Page, ARunIsWhatTheRecordingNamesOne) {
  // Named runs: one name is one run, also where its cycles would say otherwise; its first
  // and last reading at their times of day. 1798145463512 is 2026-12-24T20:51:03.512Z.
  auto one = Make(
      {.cycles = 6, .restartAt = 4, .run = "20261224T205103Z-4242", .time = 1'798'145'463'512});
  EXPECT_EQ(one->allRuns, 1u);
  std::string text = Draw(*one, Verdict());
  EXPECT_NE(text.find("<td class=\"text\">20261224T205103Z-4242</td>"), std::string::npos);
  EXPECT_NE(text.find("<td class=\"text\">2026-12-24T20:51:03.512Z (1.096 s)</td>"),
            std::string::npos);
  // The last reading, channel 47 of the manual table in the sixth cycle, 5 cycles on.
  EXPECT_NE(text.find("<td class=\"text\">2026-12-24T20:51:09.087Z ("), std::string::npos);
}

TEST(Page, TimesOfDayAcrossTheCalendarsTurns) {
  struct Case {
    std::uint64_t millis;
    const char* iso;
  };
  for (Case c : {Case{951'782'400'000, "2000-02-29T00:00:00.000Z"},
                 Case{1'709'251'199'999, "2024-02-29T23:59:59.999Z"},
                 Case{1'798'761'599'000, "2026-12-31T23:59:59.000Z"},
                 Case{4'107'542'400'000, "2100-03-01T00:00:00.000Z"}}) {
    std::string text = Draw(*Make({.cycles = 1, .run = "r", .time = c.millis}), Verdict());
    EXPECT_NE(text.find(std::string(">") + c.iso + " ("), std::string::npos) << c.iso;
  }
}

TEST(Page, RangeChangesAreMarkedAndTheAxisHoldsEveryRange) {
  auto r = Make({.cycles = 6, .rangeChangeAt = 4});
  std::string text = Draw(*r, Verdict());
  EXPECT_EQ(Count(text, "class=\"range\""), 48);
  EXPECT_NE(text.find("1 change marked"), std::string::npos);
  // From -5 V of the first range to 10 V of the second.
  std::string chart = Figure(text, 3);
  EXPECT_NE(chart.find(">10 V</text>"), std::string::npos) << chart;
  EXPECT_NE(chart.find(">-5 V</text>"), std::string::npos) << chart;
}

TEST(Page, TheAxisIsTheRangesLimitsAsTheirNamesGiveThem) {
  struct Case {
    std::uint8_t range;
    const char* high;
    const char* low;
  };
  for (Case c : {Case{4, ">1.25 V<", ">-1.25 V<"}, Case{5, ">2.5 V<", ">0 V<"},
                 Case{6, ">0.625 V<", ">-0.625 V<"}, Case{8, ">10 V<", ">-10 V<"}}) {
    std::string chart = Figure(Draw(*Make({.range = c.range}), Verdict()), 5);
    EXPECT_NE(chart.find(c.high), std::string::npos) << int{c.range} << chart;
    EXPECT_NE(chart.find(c.low), std::string::npos) << int{c.range} << chart;
  }
}

TEST(Page, DrawsAndTabulatesTheVerdictsOrder) {
  auto r = Make({});
  // The noise the table gives is the verdict's, its median move, beside the limit it was
  // judged against; one above the largest limit is told as more than it; none without moves.
  page::Verdict judged = Verdict(ByteOrder::kManual);
  judged.findings.channels[1] = {.seen = true, .noise = 3, .compared = 20, .limit = 8};
  judged.findings.channels[2] = {
      .seen = true, .noise = kestrawl::verdict::kNoiseBins, .compared = 20, .limit = 12};
  judged.findings.channels[3] = {.seen = true, .noise = 0, .compared = 0, .limit = 8};
  std::string manual = Draw(*r, judged);
  std::string highFirst = Draw(*r, Verdict(ByteOrder::kHighFirst));
  // Channel 1 reads 93 (5D0 as a word) in the manual order, D005 >> 4 = D00 high-first.
  EXPECT_NE(manual.find("<tr><td>1</td><td>-4.7729</td>"), std::string::npos);
  EXPECT_NE(manual.find("<td>93</td><td>93.0</td><td>93</td><td>3</td><td>8</td>"),
            std::string::npos);
  EXPECT_NE(manual.find("<td>&gt;255</td><td>12</td>"), std::string::npos);
  EXPECT_NE(manual.find("<tr><td>3</td>"), std::string::npos);
  EXPECT_NE(manual.find("</td><td></td><td>8</td><td class=\"text\">"), std::string::npos);
  EXPECT_EQ(manual.find("standard deviation"), std::string::npos);
  EXPECT_NE(highFirst.find("<td>3328</td><td>3328.0</td><td>3328</td>"), std::string::npos);
  EXPECT_NE(highFirst.find("Figures, high-first order"), std::string::npos);
  // The main line is the drawn order's, on the channel's own axis, where a steady reading is
  // a flat line across its middle; the faint one is the other order's, on the range's full
  // span (-5 V at the foot, y 64, to 5 V at the top, y 4).
  std::string a = Figure(manual, 1), b = Figure(highFirst, 1);
  auto path = [](const std::string& figure, const char* cls) {
    std::smatch m;
    std::regex_search(figure, m, std::regex(std::string("class=\"") + cls + "\" d=\"([^\"]*)\""));
    return m[1].str();
  };
  auto flat = [](const std::string& d, long long y) {
    std::regex point("[M ](\\d+) (\\d+)");
    int points = 0;
    for (auto it = std::sregex_iterator(d.begin(), d.end(), point); it != std::sregex_iterator();
         ++it, ++points)
      if (std::stoll((*it)[2]) != y) return false;
    return points > 0;
  };
  auto onSpan = [](std::uint16_t reading) {
    double volts = kestrawl::Volts(*kestrawl::SpanOf(0), reading);
    return static_cast<long long>(4 + (1 - (volts + 5) / 10) * 60 + 0.5);
  };
  EXPECT_TRUE(flat(path(a, "main"), 34)) << path(a, "main");
  EXPECT_TRUE(flat(path(b, "main"), 34)) << path(b, "main");
  EXPECT_TRUE(flat(path(a, "other"), onSpan(Swapped(ManualReading(1))))) << path(a, "other");
  EXPECT_TRUE(flat(path(b, "other"), onSpan(ManualReading(1)))) << path(b, "other");
}

TEST(Page, EachAxisFitsItsChannelAndASwitchShowsTheRangesFullSpan) {
  // Channel 5 reads a steady 433: its axis spans the least, 8 counts (19.5 mV on the 10 V
  // of +-5 V) about it, labelled in millivolts, the range's limits beside them; the switch
  // takes that axis to the full span by a matrix, and shows the range's limits instead.
  std::string chart = Figure(Draw(*Make({}), Verdict()), 5);
  double volts = kestrawl::Volts(*kestrawl::SpanOf(0), ManualReading(5));
  double count = 10.0 / kestrawl::kFullScale;
  char high[32], low[32];
  std::snprintf(high, sizeof high, ">%.3f<", volts + 4 * count);
  std::snprintf(low, sizeof low, ">%.3f<", volts - 4 * count);
  EXPECT_NE(chart.find(std::string("<g class=\"fit-axis\">")), std::string::npos) << chart;
  EXPECT_NE(chart.find(high), std::string::npos) << high << chart;
  EXPECT_NE(chart.find(low), std::string::npos) << low << chart;
  EXPECT_NE(chart.find("class=\"limits\""), std::string::npos);
  EXPECT_NE(chart.find("--full:matrix(1,0,0,0.001954,0,"), std::string::npos) << chart;
  EXPECT_NE(chart.find("<g class=\"span-axis\">"), std::string::npos);
  // A dead channel's axis stops at the range's top.
  EXPECT_NE(Figure(Draw(*Make({}), Verdict()), 12).find(">5.000<"), std::string::npos);
}

TEST(Page, TimeIsLabelledAtRoundTimes) {
  struct Case {
    std::uint32_t cycles;  // of 1.096 s each
    std::vector<const char*> labels;
    const char* beyond;
  };
  // The axis runs from the first reading to the last, (cycles - 1) cycles on.
  for (const Case& c : {Case{3, {">0<", ">1 s<", ">2 s<"}, ">3 s<"},
                        Case{60, {">0<", ">30 s<", ">60 s<"}, ">90 s<"},
                        Case{3600, {">0<", ">30 min<", ">60 min<"}, ">90 min<"}}) {
    std::string chart = Figure(Draw(*Make({.cycles = c.cycles}), Verdict()), 9);
    for (const char* label : c.labels)
      EXPECT_NE(chart.find(label), std::string::npos) << c.cycles << label;
    EXPECT_EQ(chart.find(c.beyond), std::string::npos) << c.cycles;
  }
}

TEST(Page, BannerSaysPassOrFailAndAStuckLineIsSaidOnceAtTheTop) {
  using kestrawl::verdict::Finding;
  page::Verdict sound = Verdict();
  sound.findings.count = 0;
  // Nothing found without a bench's windows is no pass; with them, and the noise judged, it is.
  std::string text = Draw(*Make({}), sound);
  EXPECT_NE(text.find("<p class=\"banner no-fault-found\"><b>NO FAULT FOUND</b><span>verdict on "
                      "&lt;3&gt;"),
            std::string::npos);
  page::Verdict passed = sound;
  passed.findings.checked = kestrawl::verdict::kCheckedValues | kestrawl::verdict::kCheckedNoise;
  EXPECT_NE(Draw(*Make({}), passed).find("<p class=\"banner pass\"><b>PASS</b>"),
            std::string::npos);
  EXPECT_NE(Draw(*Make({}), Verdict()).find("<p class=\"banner fault\"><b>FAULT</b>"),
            std::string::npos);
  page::Verdict stuck = sound;
  stuck.findings.list[stuck.findings.count++] =
      Finding{.kind = Kind::kStuckLine, .channels = ~std::uint64_t{0} >> 16, .line = 9, .value = 1};
  stuck.findings.list[stuck.findings.count++] = Finding{
      .kind = Kind::kStuckLine, .channels = ~std::uint64_t{0} >> 16, .line = 10, .value = 1};
  text = Draw(*Make({}), stuck);
  EXPECT_EQ(Count(text, "<figure class=\"chart flagged\""), 0);
  EXPECT_EQ(Count(text, "lines 9-10 stuck at 1"), 1);
  EXPECT_NE(text.find("<p class=\"bus\">On every channel: lines 9-10 stuck at 1 ("),
            std::string::npos);
  EXPECT_NE(text.find("<span class=\"why\">line 9 stuck at 1; line 10 stuck at 1</span>"),
            std::string::npos);
}

TEST(Page, TheOtherOrderShowsAtFirstOnlyWhereTheVerdictFindsIt) {
  std::string manual = Draw(*Make({}), Verdict(ByteOrder::kManual));
  std::string highFirst = Draw(*Make({}), Verdict(ByteOrder::kHighFirst));
  EXPECT_NE(manual.find("class=\"switch show-other\" id=\"other\">"), std::string::npos);
  EXPECT_NE(highFirst.find("class=\"switch show-other\" id=\"other\" checked>"), std::string::npos);
  for (const std::string* text : {&manual, &highFirst})
    EXPECT_NE(text->find("class=\"switch show-full\" id=\"full\">"), std::string::npos);
}

TEST(Page, StaysTheSameSizeHoweverLongTheRecording) {
  // An hour and ten hours: a chart's line has between half and all of kBuckets points
  // whatever the length, so the two pages are within twice each other's size.
  std::string hour = Draw(*Make({.cycles = 3600}), Verdict());
  std::string tenHours = Draw(*Make({.cycles = 36000}), Verdict());
  EXPECT_LT(hour.size(), 1u << 20);
  EXPECT_LT(tenHours.size(), hour.size() * 2);
  // And the memory it is drawn from is fixed in size.
  EXPECT_LT(sizeof(page::Recording), std::size_t{1} << 20);
}
