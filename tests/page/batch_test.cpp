// The batch's ranking and its summary, from findings made up here: the worst card first
// for a table of cards, those alike in the order given, each card's status and why in a
// word or a few; the summary's fields quoted as RFC 4180 has them.
#include "page/batch.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kestrawl::ByteOrder;
using kestrawl::verdict::Findings;
using kestrawl::verdict::Kind;
using kestrawl::verdict::Order;

// Builds findings by hand, so that ranking, wording and summary rows are tested without reading
// any recording. Each row of kCards goes through Of into a page::Verdict, and batch::Fill puts its
// standing and reason into a card; only then can Rank, TitleOf and SummaryRow use it. A card that
// is never filled counts as unread. Channels are bits of a 64-bit mask, hence the 64-bit one that
// is shifted here: an int could not reach the channels above 31.
std::uint64_t Channel(int ch) {
  return std::uint64_t{1} << ch;
}

struct Case {
  const char* name;
  Order order;
  std::vector<kestrawl::verdict::Finding> list;
  const char* status;
  const char* why;
};

// Keeps the findings in the row's order, which shows in the wording: "FFF on 1; 000 on 2". The
// readings and cycles are the same for every card, so only order and findings set the cards apart.
Findings Of(const Case& c) {
  Findings f;
  f.readings = 288;
  f.cycles = 3;
  f.order = c.order;
  for (const auto& finding : c.list) f.list[f.count++] = finding;
  return f;
}

// Given sound first and the worst last, as a batch may come.
const Case kCards[] = {
    // Nothing wrong, but no bench's windows: no fault found, not a pass.
    {"sound", Order::kManual, {}, "no-fault-found", ""},
    {"swapped", Order::kHighFirst, {}, "setting", "high-first byte order"},
    {"undecided", Order::kUndecided, {}, "undecided", "byte order undecided"},
    {"sound too", Order::kManual, {}, "no-fault-found", ""},
    {"one dead",
     Order::kManual,
     {{.kind = Kind::kFullScale, .channels = Channel(7)}},
     "fault",
     "FFF on 7"},
    {"swapped and dead",
     Order::kHighFirst,
     {{.kind = Kind::kZero, .channels = Channel(3), .table = ByteOrder::kHighFirst}},
     "fault",
     "000 on 3; high-first byte order"},
    {"two dead",
     Order::kManual,
     {{.kind = Kind::kFullScale, .channels = Channel(7) | Channel(30)}},
     "fault",
     "FFF on 7, 30"},
    {"stuck, with what it brings",
     Order::kManual,
     {{.kind = Kind::kStuckLine, .channels = ~std::uint64_t{0} >> 16, .line = 15, .value = 1},
      {.kind = Kind::kFullScale, .channels = ~std::uint64_t{0} >> 16, .consequence = true}},
     "fault",
     "line 15 stuck at 1"},
    {"dead and zero",
     Order::kManual,
     {{.kind = Kind::kFullScale, .channels = Channel(1)},
      {.kind = Kind::kZero, .channels = Channel(2)}},
     "fault",
     "FFF on 1; 000 on 2"},
    {"no card", Order::kUndecided, {{.kind = Kind::kEmptyBus}}, "fault", "every byte read FF"},
};
constexpr int kCount = sizeof kCards / sizeof kCards[0];

TEST(Batch, RanksTheWorstFirstAndThoseAlikeAsGiven) {
  // Sized once, with one place more for the unread card, because ranked points into it: growing it
  // later would leave those pointers dangling.
  std::vector<batch::Card> cards(kCount + 1);
  std::vector<batch::Card*> ranked;
  page::Recording drawn;
  page::Reset(drawn);
  for (int i = 0; i < kCount; ++i) {
    page::Verdict v;
    v.findings = Of(kCards[i]);
    cards[i].file = kCards[i].name;
    cards[i].given = i + 1;
    batch::Fill(cards[i], drawn, v);
    EXPECT_STREQ(page::WordOf(cards[i].rank.standing), kCards[i].status) << kCards[i].name;
    EXPECT_STREQ(cards[i].why, kCards[i].why) << kCards[i].name;
    ranked.push_back(&cards[i]);
  }
  // Given a name and a place but no Fill, so it keeps a new card's standing, which ranks ahead of
  // every fault.
  cards[kCount].file = "unread";
  cards[kCount].given = kCount + 1;
  ranked.push_back(&cards[kCount]);
  batch::Rank(ranked.data(), static_cast<int>(ranked.size()));
  std::vector<std::string> order;
  for (const batch::Card* card : ranked) order.emplace_back(card->file);
  // "sound" and "sound too" have the same findings, so only the order given puts one before the
  // other.
  EXPECT_EQ(order,
            (std::vector<std::string>{"unread", "dead and zero", "stuck, with what it brings",
                                      "two dead", "one dead", "swapped and dead", "no card",
                                      "undecided", "swapped", "sound", "sound too"}));
  char title[page::kTitleSize];
  batch::TitleOf(ranked.data(), static_cast<int>(ranked.size()), title);
  // The 8 are the six cards with a fault plus "swapped" and "undecided"; with 2 sound and 1 unread
  // that makes 11.
  EXPECT_STREQ(title, "11 cards: 8 fail, 0 pass, 2 no fault found, 1 not read");
}

TEST(Batch, SummaryQuotesWhatHoldsACommaAQuoteOrALineEnd) {
  batch::Card card;
  card.file = "a \"new\", card.csv";
  std::snprintf(card.reason, sizeof card.reason, "line 2:\r\nbad");
  // An unread card's row has as many fields as any other; those without a value stay empty, and
  // the reason stands where a read card has its why.
  EXPECT_EQ(batch::SummaryRow(card),
            ",\"a \"\"new\"\", card.csv\",,,,,,unread,\"line 2:\r\nbad\",,\r\n");
  page::Recording drawn;
  page::Reset(drawn);
  page::Verdict v;
  // Row 6 is "two dead", whose why, "FFF on 7, 30", holds a comma and so is quoted below while
  // plain.csv is not. A row put in before it would change the expected text.
  v.findings = Of(kCards[6]);
  const char* const lines[] = {"card at 3E0: manual byte order, 1 other finding below (3 cycles)"};
  v.lines = lines;
  v.count = 1;
  v.answer = lines[0];
  card.file = "plain.csv";
  batch::Fill(card, drawn, v);
  EXPECT_EQ(batch::SummaryRow(card), ",plain.csv,000,,,0,manual,fault,\"FFF on 7, 30\",0,8\r\n");
  EXPECT_STREQ(card.answer, lines[0]);
}

}  // namespace
