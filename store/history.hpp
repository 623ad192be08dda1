// Pages and summaries from stored test records, without their recordings: the last test
// of each card as the batch's table (the worst first), the counts of findings by kind and
// by station, and each card's history: every test's answer and findings, and per channel
// its mean and noise across the tests as charts, with its window beside them, so that a
// drift from test to test shows.
#pragma once

#include <string>
#include <vector>

#include "page/batch.hpp"
#include "page/html.hpp"
#include "store/record.hpp"

namespace history {

// One card: its tests, the oldest first. A card is its label; a test without one is a card
// of its own.
struct Card {
  std::vector<const store::TestRecord*> tests;
  batch::Card row;  // its last test, for the table and the summary
};

// The cards of `records` (the oldest first), ranked the worst first.
std::vector<Card> CardsOf(const std::vector<store::TestRecord>& records);

// The whole page.
void Write(std::vector<Card>& cards, const std::vector<store::TestRecord>& records,
           html::Writer& out);

// The summary, a row a card's last test, as batch's.
std::string Summary(const std::vector<Card>& cards);

}  // namespace history
