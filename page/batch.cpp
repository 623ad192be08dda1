/*
 * Reduces each recording of a batch to a row of fixed size, then makes from those rows the title
 * and table for the page and the CSV summary. Fill takes what a row needs out of the recording and
 * its verdict, so the later steps read only the card. Rank reorders the pointers and Table writes
 * them in the order it finds them, so Rank has to run first for the worst to lead. An unread card
 * takes a shorter path in both outputs: its reason stands in for the findings, and its figures are
 * left out.
 */
#include "page/batch.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "recording/csv.hpp"

namespace batch {

namespace {

using kestrawl::verdict::Order;

const char* FileOf(const Card& card) {
  return card.file ? card.file : "";
}

// The card as the table names it: its label, its file where it has none.
void Name(html::Writer& out, const Card& c) {
  if (c.label[0] == '\0') {
    out.Text(FileOf(c));
    return;
  }
  out.Raw("<b>").Text(c.label).Raw("</b> <small>").Text(FileOf(c)).Raw("</small>");
}

void Row(html::Writer& out, const Card& c) {
  bool read = c.rank.standing != page::Standing::kUnread;
  // The word is both the row's class and its status text and goes out unescaped, so page::WordOf
  // must give words free of markup.
  const char* word = page::WordOf(c.rank.standing);
  out.Raw("<tr class=\"").Raw(word).Raw("\"><td>").Number(static_cast<long long>(c.given));
  out.Raw("</td><td class=\"text\">");
  // Only a card that was read is linked, to the id IdOf makes from its place on the command line.
  if (read) {
    char id[kIdSize];
    IdOf(c, id);
    out.Raw("<a href=\"#").Raw(id).Raw("\">");
    Name(out, c);
    out.Raw("</a>");
  } else {
    Name(out, c);
  }
  out.Raw("</td><td class=\"text status\">").Raw(word).Raw("</td>");
  if (!read) {
    // The reason spans the five columns left (why, base, runs, cycles, verdict), so the row still
    // fills all eight.
    out.Raw("<td class=\"text\" colspan=\"5\">").Text(c.reason).Raw("</td></tr>\n");
    return;
  }
  out.Raw("<td class=\"text\">").Text(c.why).Raw("</td><td>");
  page::Base(out, c.base);
  out.Raw("</td><td>").Number(static_cast<long long>(c.runs)).Raw("</td><td>");
  out.Number(static_cast<long long>(c.cycles)).Raw("</td><td class=\"text\">").Text(c.answer);
  out.Raw("</td></tr>\n");
}

int Counted(Card* const* cards, int count, const char* word) {
  int n = 0;
  for (int i = 0; i < count; ++i)
    n += std::strcmp(page::WordOf(cards[i]->rank.standing), word) == 0;
  return n;
}

// Appends one quoted field and its separator; `last` ends the row with CRLF in place of the comma.
void Field(std::string& row, const char* text, bool last = false) {
  csv::QuoteField(text, [&row](char c) { row += c; });
  row += last ? "\r\n" : ",";
}

void TimeField(std::string& row, std::uint64_t time) {
  char text[csv::kTimeSize] = "";
  // A time of 0 was not recorded and gives an empty field, so the columns after it keep their
  // places.
  if (time != 0) csv::TimeText(time, text);
  Field(row, text);
}

}  // namespace

void Fill(Card& card, const page::Recording& r, const page::Verdict& v) {
  const kestrawl::verdict::Findings& f = v.findings;
  card.rank = page::RankOf(f);
  card.base = r.base;
  card.runs = r.allRuns;
  card.cycles = r.cycles;
  // The batch's times run from the first run kept to the last one; without runs both are 0, which
  // TimeField leaves empty.
  card.first = r.runCount > 0 ? r.runs[0].start : 0;
  card.last = r.runCount > 0 ? r.runs[r.runCount - 1].end : 0;
  card.order = f.order == Order::kUndecided ? "undecided" : kestrawl::NameOf(f.Plausible());
  std::snprintf(card.label, sizeof card.label, "%s", r.label);
  std::snprintf(card.answer, sizeof card.answer, "%s", v.answer);
  page::Why(f, card.why, sizeof card.why);
  // The verdict's noise, one definition: the noisiest channel's median move, beside the
  // limit it was judged against.
  card.worstNoise = 0;
  // Channels without readings are passed over; if none was seen, the worst stays 0.
  for (const kestrawl::verdict::ChannelFigures& c : f.channels)
    if (c.seen) card.worstNoise = std::max(card.worstNoise, static_cast<unsigned>(c.noise));
  card.noiseLimit = f.usualNoise;
}

void IdOf(const Card& card, char (&id)[kIdSize]) {
  std::snprintf(id, kIdSize, "card-%d", card.given);
}

void Rank(Card** cards, int count) {
  // The sort must be stable for cards of equal rank to keep the order they came in.
  std::stable_sort(cards, cards + count,
                   [](const Card* a, const Card* b) { return page::Before(a->rank, b->rank); });
}

void TitleOf(Card* const* cards, int count, char (&title)[page::kTitleSize]) {
  int fail = 0, unread = Counted(cards, count, "unread"), pass = Counted(cards, count, "pass");
  for (int i = 0; i < count; ++i) fail += page::Failed(cards[i]->rank.standing);
  // The last number is what remains, so the groups must not overlap: 6 cards with 2 failed, 1
  // unread and 2 passed leave 1.
  std::snprintf(title, sizeof title, "%d card%s: %d fail, %d pass, %d no fault found", count,
                count == 1 ? "" : "s", fail, pass, count - fail - unread - pass);
  if (unread > 0) {
    std::size_t used = std::strlen(title);
    // Writes over the terminator of the title so far. A title cut short still ends inside the
    // buffer, so the size left is at least 1.
    std::snprintf(title + used, sizeof title - used, ", %d not read", unread);
  }
}

void Table(Card* const* cards, int count, html::Writer& out) {
  char title[page::kTitleSize];
  TitleOf(cards, count, title);
  out.Raw("<section class=\"batch\">\n<h1>").Text(title).Raw("</h1>\n");
  out.Raw(
      "<p class=\"legend\">The worst first: recordings that could not be read, then faults, "
      "then another byte order than the manual's, then sound cards; each card's name links to "
      "its page below.</p>\n"
      "<table class=\"cards\"><thead><tr><th>#</th><th class=\"text\">card</th>"
      "<th class=\"text\">status</th><th class=\"text\">why</th><th>base</th><th>runs</th>"
      "<th>cycles</th><th class=\"text\">verdict</th></tr></thead><tbody>\n");
  for (int i = 0; i < count; ++i) Row(out, *cards[i]);
  out.Raw("</tbody></table>\n</section>\n");
}

const char* SummaryHeader() {
  return "card_label,file_name,base,first_time_utc,last_time_utc,cycles,byte_order,status,"
         "findings,worst_noise_counts,noise_limit_counts\r\n";
}

std::string SummaryRow(const Card& c) {
  std::string row;
  bool read = c.rank.standing != page::Standing::kUnread;
  Field(row, c.label);
  Field(row, FileOf(c));
  char number[32] = "";
  // `number` is used again for each numeric column. It starts empty and is filled only for a card
  // that was read, so an unread one gets empty fields: base 0x220 gives "220", an unread card "".
  if (read) std::snprintf(number, sizeof number, "%03X", c.base);
  Field(row, number);
  TimeField(row, read ? c.first : 0);
  TimeField(row, read ? c.last : 0);
  if (read) std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(c.cycles));
  Field(row, number);
  Field(row, read ? c.order : "");
  Field(row, page::WordOf(c.rank.standing));
  Field(row, read ? c.why : c.reason);
  // Above the largest limit the median is told apart from no longer.
  if (read)
    std::snprintf(
        number, sizeof number, "%s%u", c.worstNoise > kestrawl::verdict::kMostNoiseLimit ? ">" : "",
        std::min(c.worstNoise, static_cast<unsigned>(kestrawl::verdict::kMostNoiseLimit)));
  Field(row, number);
  if (read)
    std::snprintf(number, sizeof number, "%u", c.noiseLimit);
  else
    number[0] = '\0';
  Field(row, number, true);
  return row;
}

}  // namespace batch
