// A batch of cards, one recording each, on one page: what is kept of each card once its
// section is written (a row of a fixed size: its name, base, runs, cycles, the verdict's
// first line, its standing and why, its worst noise, where its section lies), the table
// of them at the top of the page, the worst first, and the summary of them as CSV.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "page/html.hpp"
#include "page/page.hpp"
#include "page/standing.hpp"
#include "verdict/findings.hpp"
#include "verdict/lines.hpp"

namespace batch {

constexpr std::size_t kLineSize = 320;  // a reason, a why

struct Card {
  const char* file = nullptr;             // as the command line names it
  char label[kestrawl::kLabelSize] = "";  // the card's, "" where the recording names none
  int given = 0;                          // its place on the command line, from 1
  page::Rank rank;
  char reason[kLineSize] = "";  // why the recording could not be read (Standing::kUnread)
  std::uint16_t base = 0;
  std::uint32_t runs = 0;
  std::uint32_t cycles = 0;
  std::uint64_t first = 0;  // the first and last reading's time of day, 0 where not recorded
  std::uint64_t last = 0;
  const char* order = "";                                // the byte order found, or "undecided"
  char answer[kestrawl::verdict::kAnswerLineSize] = "";  // the verdict's first line, whole
  char why[kLineSize] = "";                              // page::Why
  // The verdict's noise: the noisiest channel's median move, in counts, and the limit.
  unsigned worstNoise = 0;
  unsigned noiseLimit = 0;
  std::uint64_t at = 0;  // its section, in the sections written so far
  std::uint64_t length = 0;
};

// A card read whole: what it holds for its row, from its recording, findings and verdict.
void Fill(Card& card, const page::Recording& recording, const page::Verdict& verdict);

// Its section's id ("card-3"), for the section and the table's link to it.
constexpr std::size_t kIdSize = 24;
void IdOf(const Card& card, char (&id)[kIdSize]);

// Sorts `cards` the worst first (page::Before), those alike in the order given.
void Rank(Card** cards, int count);

// The page's title for a batch ("5 cards: 4 fail, 1 pass") and its table of `cards`, ranked.
void TitleOf(Card* const* cards, int count, char (&title)[page::kTitleSize]);
void Table(Card* const* cards, int count, html::Writer& out);

// The summary: its header and a card's row, RFC 4180 with CRLF line ends.
const char* SummaryHeader();
std::string SummaryRow(const Card& card);

}  // namespace batch
