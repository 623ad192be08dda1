/*
 * Groups stored tests into cards and reports them as a page or a text summary. CardsOf gathers the
 * records by label, fills each card's row from its last record and sorts by rank; Write and
 * Summary then take the cards as sorted. The cards hold pointers into the records, so the vector
 * given to CardsOf must stay alive and unchanged while they are used. Records are expected oldest
 * first, since a card's last one stands for its present state.
 */
#include "store/history.hpp"

#include <algorithm>
#include <cstdio>
#include <map>

#include "page/page.hpp"
#include "recording/csv.hpp"
#include "store/from_findings.hpp"

namespace history {

namespace {

using store::TestRecord;

// Makes the card's row from its last test, so `tests` must not be empty; only the run count covers
// the whole history. `given` is the card's place by first appearance, from 1.
void Fill(Card& card, int given) {
  const TestRecord& r = *card.tests.back();
  batch::Card& c = card.row;
  c.file = r.recordingName.c_str();
  std::snprintf(c.label, sizeof c.label, "%s", r.label.c_str());
  c.given = given;
  c.rank = store::RankOf(r);
  c.base = static_cast<std::uint16_t>(r.base);
  c.runs = static_cast<std::uint32_t>(card.tests.size());
  c.cycles = r.cycles;
  c.first = r.started;
  c.last = r.ended;
  c.order = r.byteOrder.c_str();
  std::snprintf(c.answer, sizeof c.answer, "%s", r.answer.c_str());
  std::snprintf(c.why, sizeof c.why, "%s", r.why.c_str());
  c.worstNoise = 0;
  c.noiseLimit = static_cast<unsigned>(r.usualNoise);
  for (const store::ChannelRecord& s : r.channels) c.worstNoise = std::max(c.worstNoise, s.noise);
}

void Time(html::Writer& out, std::uint64_t millis) {
  char text[csv::kTimeSize] = "";
  if (millis != 0) csv::TimeText(millis, text);
  out.Text(text);
}

// A channel's mean (volts) across the tests, the oldest on the left, as points joined by a
// line, its window as two dashed lines, and its noise (counts) in a band beneath; outlined
// where the last test's findings name it.
void Chart(html::Writer& out, const Card& card, int channel) {
  constexpr double kWidth = 120, kHeight = 44, kBand = 12;
  std::vector<double> means, noises;
  double low = 0, high = 0;
  bool window = false, any = false;
  for (const TestRecord* r : card.tests) {
    double mean = 0, noise = 0;
    std::uint32_t n = 0;
    for (const store::ChannelRecord& s : r->channels)
      if (s.channel == channel) {
        // Records of one channel are averaged by their readings: 2.0 V over 100 and 4.0 V over 300
        // give 3.5 V. Noise takes the largest instead.
        mean += s.mean * s.readings, n += s.readings;
        noise = std::max(noise, static_cast<double>(s.noise));
      }
    // One entry is pushed for each test, with readings or not, so that index i means the same test
    // in both vectors.
    means.push_back(n > 0 ? mean / n : 0);
    noises.push_back(noise);
    any = any || n > 0;
    // A later test's window replaces an earlier one's, so the lines show the most recent window
    // set.
    for (const store::LimitRecord& l : r->limits)
      if (l.channel == channel && l.window) window = true, low = l.low, high = l.high;
  }
  if (!any) return;
  bool named = false;
  for (const store::FindingRecord& g : card.tests.back()->findings)
    named = named || std::find(g.channels.begin(), g.channels.end(), channel) != g.channels.end();
  double top = *std::max_element(means.begin(), means.end());
  double bottom = *std::min_element(means.begin(), means.end());
  if (window) top = std::max(top, high), bottom = std::min(bottom, low);
  // Widens a nearly flat range so that y does not divide by zero: means all at 2.5 V give 2.495 to
  // 2.505 and a line at mid-height.
  if (top - bottom < 0.01) top += 0.005, bottom -= 0.005;
  // At least 1, so that noises all 0 do not divide by zero in yNoise.
  double most = std::max(1.0, *std::max_element(noises.begin(), noises.end()));
  // A lone test sits in the middle, which also avoids dividing by 0; three tests stand at 3, 60
  // and 117.
  auto x = [&](std::size_t i) {
    return means.size() == 1 ? kWidth / 2 : 3 + (kWidth - 6) * i / (means.size() - 1);
  };
  // SVG's y grows downwards, so the top value lands at 2 and the bottom one at 42.
  auto y = [&](double v) { return 2 + (kHeight - 4) * (top - v) / (top - bottom); };
  // The band lies under the frame: a noise of 0 is drawn at 55, the largest at 45.
  auto yNoise = [&](double v) { return kHeight + kBand - 1 - (kBand - 2) * v / most; };
  out.Raw(named ? "<figure class=\"chart flagged\">" : "<figure class=\"chart\">");
  out.Raw(
      "<svg viewBox=\"0 0 120 56\"><rect class=\"frame\" x=\"0\" y=\"0\" width=\"120\" "
      "height=\"44\"/>");
  if (window)
    for (double v : {low, high})
      out.Raw("<line x1=\"0\" x2=\"120\" y1=\"")
          .Number(y(v), 1)
          .Raw("\" y2=\"")
          .Number(y(v), 1)
          .Raw("\" stroke=\"#c5221f\" stroke-dasharray=\"3 2\" stroke-width=\".6\"/>");
  out.Raw("<polyline class=\"main\" points=\"");
  for (std::size_t i = 0; i < means.size(); ++i)
    out.Number(x(i), 1).Raw(",").Number(y(means[i]), 1).Raw(" ");
  out.Raw("\"/>");
  for (std::size_t i = 0; i < means.size(); ++i)
    out.Raw("<circle r=\"1.2\" fill=\"#1a56a8\" cx=\"")
        .Number(x(i), 1)
        .Raw("\" cy=\"")
        .Number(y(means[i]), 1)
        .Raw("\"/>");
  out.Raw("<polyline fill=\"none\" stroke=\"#e37400\" stroke-width=\".8\" points=\"");
  for (std::size_t i = 0; i < noises.size(); ++i)
    out.Number(x(i), 1).Raw(",").Number(yNoise(noises[i]), 1).Raw(" ");
  out.Raw("\"/></svg><figcaption>channel ").Number(static_cast<long long>(channel));
  out.Raw(": ").Number(means.back(), 3).Raw(" V, noise ").Number(noises.back(), 0);
  if (window) out.Raw("; window ").Number(low, 2).Raw(" to ").Number(high, 2);
  out.Raw("</figcaption></figure>\n");
}

void Section(html::Writer& out, const Card& card) {
  char id[batch::kIdSize];
  batch::IdOf(card.row, id);
  out.Raw("<section class=\"card\" id=\"").Raw(id).Raw("\">\n<h2>");
  out.Text(card.row.label[0] != '\0' ? card.row.label : card.tests.back()->run.c_str());
  out.Raw(
      "</h2>\n<table class=\"tests\"><thead><tr><th class=\"text\">began (UTC)</th>"
      "<th class=\"text\">station</th><th class=\"text\">answer</th>"
      "<th class=\"text\">findings</th></tr></thead><tbody>\n");
  // Newest first, the reverse of the charts' order from left to right.
  for (auto t = card.tests.rbegin(); t != card.tests.rend(); ++t) {
    const TestRecord& r = **t;
    out.Raw("<tr><td class=\"text\">");
    Time(out, r.started);
    out.Raw("</td><td class=\"text\">").Text(r.station.c_str()).Raw("</td><td class=\"text\">");
    out.Text(r.answer.c_str()).Raw("</td><td class=\"text\">");
    for (const store::FindingRecord& g : r.findings) out.Text(g.words.c_str()).Raw("<br>");
    out.Raw("</td></tr>\n");
  }
  out.Raw(
      "</tbody></table>\n<p class=\"legend\">Each channel across the tests, the oldest on "
      "the left: its mean in volts (blue), its noise in counts (orange, beneath), its window "
      "(dashed red); outlined where the last test's findings name it.</p>\n"
      "<div class=\"grid\">\n");
  for (int ch = 0; ch < store::kChannels; ++ch) Chart(out, card, ch);
  out.Raw("</div>\n</section>\n");
}

// The findings by kind and station, the tests by station and how many failed (a fault, a
// setting, the byte order undecided):
// whether one station fails cards more than the others, and for what.
void Counts(html::Writer& out, const std::vector<TestRecord>& records) {
  std::map<std::string, std::map<std::string, long long>> kinds;    // kind, station: findings
  std::map<std::string, std::pair<long long, long long>> stations;  // tests, failed
  for (const TestRecord& r : records) {
    // Made for each record before its findings are looked at, so a station without findings still
    // gets its row.
    auto& s = stations[r.station];
    ++s.first;
    s.second += page::Failed(store::RankOf(r).standing);
    // The check comes before the lookup, so a kind seen only as a consequence gets no column.
    for (const store::FindingRecord& g : r.findings)
      if (!g.consequence) ++kinds[g.kind][r.station];
  }
  out.Raw(
      "<section class=\"counts\">\n<h2>Findings by kind and station</h2>\n<table><thead><tr>"
      "<th class=\"text\">station</th><th>tests</th><th>failed</th>");
  for (auto& [kind, by] : kinds) out.Raw("<th>").Text(kind.c_str()).Raw("</th>");
  out.Raw("</tr></thead><tbody>\n");
  for (auto& [station, n] : stations) {
    out.Raw("<tr><td class=\"text\">").Text(station.c_str()).Raw("</td><td>").Number(n.first);
    out.Raw("</td><td>").Number(n.second).Raw("</td>");
    // Goes through the kinds in the same key order as the heading row, which keeps each count
    // under its kind; a kind the station lacks shows 0.
    for (auto& [kind, by] : kinds) {
      auto found = by.find(station);
      out.Raw("<td>").Number(found == by.end() ? 0LL : found->second).Raw("</td>");
    }
    out.Raw("</tr>\n");
  }
  out.Raw("</tbody></table>\n</section>\n");
}

}  // namespace

std::vector<Card> CardsOf(const std::vector<TestRecord>& records) {
  std::vector<Card> cards;
  std::map<std::string, std::size_t> at;
  for (const TestRecord& r : records) {
    // An unlabelled test is keyed by its run behind a \x01, which keeps it apart from a card whose
    // label is the same text.
    std::string key = r.label.empty() ? "\x01" + r.run : r.label;
    // An existing key keeps its index; a new one gets the index of the card added next.
    auto [found, made] = at.emplace(key, cards.size());
    if (made) cards.emplace_back();
    cards[found->second].tests.push_back(&r);
  }
  // Filled once all tests are gathered, as Fill reads the last test and their number, and before
  // the sort, which reads the rank it sets.
  for (std::size_t i = 0; i < cards.size(); ++i) Fill(cards[i], static_cast<int>(i) + 1);
  std::stable_sort(cards.begin(), cards.end(), [](const Card& a, const Card& b) {
    return page::Before(a.row.rank, b.row.rank);
  });
  return cards;
}

void Write(std::vector<Card>& cards, const std::vector<TestRecord>& records, html::Writer& out) {
  // These point into `cards`, which must not grow or shrink while they are used.
  std::vector<batch::Card*> rows;
  for (Card& c : cards) rows.push_back(&c.row);
  int count = static_cast<int>(rows.size());
  char title[page::kTitleSize];
  batch::TitleOf(rows.data(), count, title);
  page::Begin(out, title);
  batch::Table(rows.data(), count, out);
  Counts(out, records);
  for (const Card& c : cards) Section(out, c);
  page::End(out);
}

std::string Summary(const std::vector<Card>& cards) {
  std::string text = batch::SummaryHeader();
  for (const Card& c : cards) text += batch::SummaryRow(c.row);
  return text;
}

}  // namespace history
