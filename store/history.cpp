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
  for (const store::ChannelRecord& s : r.channels)
    c.worstNoise = std::max(c.worstNoise, static_cast<double>(s.noise));
}

void Time(html::Writer& out, std::uint64_t millis) {
  char text[csv::kTimeSize] = "";
  if (millis != 0) csv::TimeText(millis, text);
  out.Text(text);
}

// A channel's mean (volts) across the tests, as points joined by a line, and its window
// as two dashed lines; its noise (counts) beneath it.
void Chart(html::Writer& out, const Card& card, int channel) {
  constexpr double kWidth = 300, kHeight = 60;
  std::vector<double> means, noises;
  double low = 0, high = 0;
  bool window = false, any = false;
  for (const TestRecord* r : card.tests) {
    double mean = 0, noise = 0;
    std::uint32_t n = 0;
    for (const store::ChannelRecord& s : r->channels)
      if (s.channel == channel) {
        mean += s.mean * s.readings, n += s.readings;
        noise = std::max(noise, static_cast<double>(s.noise));
      }
    means.push_back(n > 0 ? mean / n : 0);
    noises.push_back(noise);
    any = any || n > 0;
    for (const store::LimitRecord& l : r->limits)
      if (l.channel == channel && l.window) window = true, low = l.low, high = l.high;
  }
  if (!any) return;
  double top = *std::max_element(means.begin(), means.end());
  double bottom = *std::min_element(means.begin(), means.end());
  if (window) top = std::max(top, high), bottom = std::min(bottom, low);
  if (top - bottom < 1e-3) top += 0.5e-3, bottom -= 0.5e-3;
  double most = std::max(1.0, *std::max_element(noises.begin(), noises.end()));
  auto x = [&](std::size_t i) {
    return means.size() == 1 ? kWidth / 2 : 4 + (kWidth - 8) * i / (means.size() - 1);
  };
  auto y = [&](double v) { return 4 + (kHeight - 8) * (top - v) / (top - bottom); };
  out.Raw("<figure class=\"drift\"><figcaption>channel ").Number(static_cast<long long>(channel));
  out.Raw(": mean ").Number(means.back(), 4).Raw(" V, noise ").Number(noises.back(), 0);
  out.Raw(" counts in the last test");
  if (window) out.Raw("; window ").Number(low, 3).Raw(" to ").Number(high, 3).Raw(" V");
  out.Raw("</figcaption><svg viewBox=\"0 0 300 84\" width=\"300\" height=\"84\">");
  if (window)
    for (double v : {low, high})
      out.Raw("<line x1=\"0\" x2=\"300\" y1=\"")
          .Number(y(v), 1)
          .Raw("\" y2=\"")
          .Number(y(v), 1)
          .Raw("\" stroke=\"#c00\" stroke-dasharray=\"4 3\"/>");
  out.Raw("<polyline fill=\"none\" stroke=\"#036\" points=\"");
  for (std::size_t i = 0; i < means.size(); ++i)
    out.Number(x(i), 1).Raw(",").Number(y(means[i]), 1).Raw(" ");
  out.Raw("\"/><polyline fill=\"none\" stroke=\"#960\" points=\"");
  for (std::size_t i = 0; i < noises.size(); ++i)
    out.Number(x(i), 1).Raw(",").Number(82 - 18 * noises[i] / most, 1).Raw(" ");
  out.Raw("\"/></svg></figure>\n");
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
  for (auto t = card.tests.rbegin(); t != card.tests.rend(); ++t) {
    const TestRecord& r = **t;
    out.Raw("<tr><td class=\"text\">");
    Time(out, r.started);
    out.Raw("</td><td class=\"text\">").Text(r.station.c_str()).Raw("</td><td class=\"text\">");
    out.Text(r.answer.c_str()).Raw("</td><td class=\"text\">");
    for (const store::FindingRecord& g : r.findings) out.Text(g.words.c_str()).Raw("<br>");
    out.Raw("</td></tr>\n");
  }
  out.Raw("</tbody></table>\n<div class=\"charts\">\n");
  for (int ch = 0; ch < store::kChannels; ++ch) Chart(out, card, ch);
  out.Raw("</div>\n</section>\n");
}

void Counts(html::Writer& out, const std::vector<TestRecord>& records) {
  std::map<std::string, long long> kinds;
  std::map<std::string, std::pair<long long, long long>> stations;  // tests, failed
  for (const TestRecord& r : records) {
    auto& s = stations[r.station];
    ++s.first;
    s.second += store::RankOf(r).standing != page::Standing::kSound;
    for (const store::FindingRecord& g : r.findings)
      if (!g.consequence) ++kinds[g.kind];
  }
  out.Raw("<section class=\"counts\">\n<h2>Findings by kind</h2>\n<table><tbody>\n");
  for (auto& [kind, n] : kinds)
    out.Raw("<tr><td class=\"text\">")
        .Text(kind.c_str())
        .Raw("</td><td>")
        .Number(n)
        .Raw("</td></tr>\n");
  out.Raw(
      "</tbody></table>\n<h2>Tests by station</h2>\n<table><thead><tr><th class=\"text\">"
      "station</th><th>tests</th><th>not sound</th></tr></thead><tbody>\n");
  for (auto& [station, n] : stations)
    out.Raw("<tr><td class=\"text\">")
        .Text(station.c_str())
        .Raw("</td><td>")
        .Number(n.first)
        .Raw("</td><td>")
        .Number(n.second)
        .Raw("</td></tr>\n");
  out.Raw("</tbody></table>\n</section>\n");
}

}  // namespace

std::vector<Card> CardsOf(const std::vector<TestRecord>& records) {
  std::vector<Card> cards;
  std::map<std::string, std::size_t> at;
  for (const TestRecord& r : records) {
    std::string key = r.label.empty() ? "\x01" + r.run : r.label;
    auto [found, made] = at.emplace(key, cards.size());
    if (made) cards.emplace_back();
    cards[found->second].tests.push_back(&r);
  }
  for (std::size_t i = 0; i < cards.size(); ++i) Fill(cards[i], static_cast<int>(i) + 1);
  std::stable_sort(cards.begin(), cards.end(), [](const Card& a, const Card& b) {
    return page::Before(a.row.rank, b.row.rank);
  });
  return cards;
}

void Write(std::vector<Card>& cards, const std::vector<TestRecord>& records, html::Writer& out) {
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
