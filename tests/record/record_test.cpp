// Readings as data: cards of every kind read as the scan reads them, written as a
// recording, read back, judged by the verdict, and replayed in the card's place.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "card/card.hpp"
#include "card/reading.hpp"
#include "diag/diag.hpp"
#include "page/page.hpp"
#include "platform/ports.hpp"
#include "platform/sim/card_model.hpp"
#include "platform/sim/port_space.hpp"
#include "platform/sim/replay.hpp"
#include "platform/timing.hpp"
#include "recording/csv.hpp"
#include "recording/time_forms.hpp"
#include "tests/fakes.hpp"
#include "tests/temp_dir.hpp"
#include "verdict/findings.hpp"
#include "verdict/lines.hpp"
#include "verdict/tally.hpp"
#include "verdict/wording.hpp"

namespace {

namespace verdict = kestrawl::verdict;
using kestrawl::ByteOrder;
using verdict::Order;

// The verdict's tally the tests judge their readings in, as a program's main owns one.
verdict::Tally tally;

constexpr std::uint16_t kCardBase = 0x200;
// 2026-12-24T20:51:03.512Z, in milliseconds since 1970.
constexpr std::uint64_t kChristmasEve = 1798145463512;

// The readings of `cycles` scan cycles as the program takes them, through the card layer:
// for each cycle the high-first table, then the manual one, each channel converted and read
// on its own.
std::vector<csv::Row> Scan(const card_model::Config& card, std::uint16_t base, std::uint8_t range,
                           int cycles) {
  fake::Reset();
  card_model::Configure(card);
  kestrawl::base = base;
  kestrawl::SetGain(range);
  std::vector<csv::Row> rows;
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    timing::delay(1000);
    for (int bLikeManual : {0, 1})
      for (std::uint8_t ch = 0; ch < csv::kChannels; ++ch) {
        kestrawl::SetChannel(ch);
        kestrawl::StartConv();
        timing::delay(1);
        kestrawl::GetConv(bLikeManual, 0);
        csv::Row row;
        row.millis = fake::Now() / 1000;
        row.time = kChristmasEve + row.millis;
        csv::RunId(kChristmasEve, 4242, 0x3fa91c, row.run);
        row.cycle = static_cast<std::uint32_t>(cycle);
        row.reading = kestrawl::LastReading(bLikeManual);
        rows.push_back(row);
      }
  }
  return rows;
}

std::vector<std::string> said;
void Collect(const char* line) {
  said.push_back(line);
}

verdict::Findings Judge(const std::vector<csv::Row>& rows) {
  tally.Reset();
  for (const csv::Row& row : rows) tally.Add(row.reading, row.cycle);
  said.clear();
  verdict::Findings findings = verdict::Find(tally);
  verdict::Write(findings, Collect);
  return findings;
}

std::string Said() {
  std::string text;
  for (const std::string& line : said) text += line + "\n";
  return text;
}

struct Card {
  const char* name;
  card_model::Config config;
  std::uint16_t base;  // where the scan reads
  std::uint8_t range;
  Order order;
  // Lines the verdict must hold beyond the byte order (each a beginning of a line), and
  // none other: an empty list means "nothing else found".
  std::vector<std::string> findings;
};

card_model::Config With(void (*change)(card_model::Config&)) {
  card_model::Config config;
  change(config);
  return config;
}

const std::vector<Card>& Cards() {
  static const std::vector<Card> cards = {
      {"default", {}, kCardBase, 0, Order::kManual, {}},
      {"swapped",
       With([](card_model::Config& c) { c.order = ByteOrder::kHighFirst; }),
       kCardBase,
       0,
       Order::kHighFirst,
       {}},
      {"steady",
       With([](card_model::Config& c) { c.noise = 0; }),
       kCardBase,
       0,
       Order::kManual,
       {}},
      {"stuck_in_low_nibble",
       With([](card_model::Config& c) { c.stuckBits = 1 << 3; }),
       kCardBase,
       0,
       Order::kManual,
       {"stuck data line: +0 bit 3 (line 3) reads 1"}},
      // Line 15 at 1 puts every reading at or above 0 V: no input asked it to move, so it
      // is a note with the input that would tell; line 9 the readings cross.
      {"stuck_top_and_middle",
       With([](card_model::Config& c) { c.stuckBits = 1 << 15 | 1 << 9; }),
       kCardBase,
       0,
       Order::kManual,
       {"stuck data line: +1 bit 1 (line 9) reads 1",
        "note: line 15 read 1 throughout: every input is between 0.095 and 4.980 V, where "
        "that line reads 1, or the line is stuck; put an input below 0.000 V"}},
      {"stuck_swapped",
       With([](card_model::Config& c) { c.order = ByteOrder::kHighFirst, c.stuckBits = 1 << 5; }),
       kCardBase,
       0,
       Order::kHighFirst,
       {"stuck data line: +0 bit 5 (line 5) reads 1"}},
      {"dead_channels",
       With([](card_model::Config& c) { c.deadChannels = std::uint64_t{1} << 12 | 3ull << 30; }),
       kCardBase,
       0,
       Order::kManual,
       {"full scale (FFD to FFF) on every cycle: channels 12, 30-31 "}},
      // A stuck line that puts channels at full scale says so under it, as no finding of
      // its own.
      {"stuck_high_lines",
       With([](card_model::Config& c) { c.stuckBits = 0x7E00; }),
       kCardBase,
       0,
       Order::kManual,
       {"stuck data line: +1 bit 1 (line 9) reads 1", "stuck data line: +1 bit 2",
        "stuck data line: +1 bit 3", "stuck data line: +1 bit 4", "stuck data line: +1 bit 5",
        "stuck data line: +1 bit 6 (line 14) reads 1"}},
      // Lines 9-15 at 1 put every reading between 4.92 and 5 V, as a bench of inputs there
      // would: notes, each with the input that would tell, not faults.
      {"stuck_all_high",
       With([](card_model::Config& c) { c.stuckBits = 0xFE00; }),
       kCardBase,
       0,
       Order::kManual,
       {"note: line 9 read 1 throughout", "note: line 10 read 1", "note: line 11 read 1",
        "note: line 12 read 1", "note: line 13 read 1", "note: line 14 read 1",
        "note: line 15 read 1 throughout: every input is between 4.922 and 4.998 V, where "
        "that line reads 1, or the line is stuck; put an input below 0.000 V"}},
      {"tag",
       With([](card_model::Config& c) { c.channelTag = true; }),
       kCardBase,
       0,
       Order::kManual,
       {"channel tag: the low four bits of every manual word are the channel number's, on "
        "channels 0-47"}},
      {"tag_swapped",
       With([](card_model::Config& c) { c.channelTag = true, c.order = ByteOrder::kHighFirst; }),
       kCardBase,
       0,
       Order::kHighFirst,
       {"channel tag: the low four bits of every high-first"}},
      {"tag_steady",
       With([](card_model::Config& c) { c.channelTag = true, c.noise = 0; }),
       kCardBase,
       0,
       Order::kUndecided,
       {"channel tag: the low four bits of every manual"}},
      {"empty_bus",
       {},
       0x300,
       0,
       Order::kUndecided,
       {"empty bus: every byte read at 300 and 301 was FF"}},
      // Faults in some cycles only: intermittent findings, with their cycles.
      {"dead_later",
       With([](card_model::Config& c) {
         c.deadChannels = std::uint64_t{1} << 12, c.faultFirst = 2, c.faultLast = 3;
       }),
       kCardBase,
       0,
       Order::kManual,
       {"channel 12: full scale (FFD to FFF) in 2 of 3 cycles (cycles 2 to 3), intermittent"}},
      {"stuck_once",
       With([](card_model::Config& c) { c.stuckBits = 1 << 9, c.faultFirst = 2, c.faultLast = 2; }),
       kCardBase,
       0,
       Order::kManual,
       {"stuck data line, intermittent: +1 bit 1 (line 9) reads 1 in every byte in 1 of 3 "
        "cycles (cycle 2)"}},
      // Inputs below a unipolar range read zero; the top line, never reached, is no fault.
      {"unipolar_range",
       With([](card_model::Config& c) { c.noise = 0; }),
       kCardBase,
       1,
       Order::kManual,
       {"zero (000 to 002) on every cycle: channels 0-23 "}},
  };
  return cards;
}

class EveryCard : public ::testing::TestWithParam<Card> {};

}  // namespace

TEST_P(EveryCard, RecordingReadsBackAsWritten) {
  std::vector<csv::Row> rows = Scan(GetParam().config, GetParam().base, GetParam().range, 3);
  std::string file = csv::Header();
  for (const csv::Row& row : rows) {
    char line[csv::kLineSize];
    file.append(line, csv::Format(row, line));
  }
  csv::Reader reader;
  std::vector<csv::Row> back;
  for (std::size_t at = 0; at < file.size();) {
    std::size_t end = file.find('\n', at) + 1;
    csv::Row row;
    csv::Parsed parsed = csv::Parse(reader, file.data() + at, end - at, row);
    ASSERT_NE(parsed, csv::Parsed::kFault) << reader.error;
    if (parsed == csv::Parsed::kRow) back.push_back(row);
    at = end;
  }
  EXPECT_TRUE(csv::Finish(reader)) << reader.error;
  EXPECT_EQ(back, rows);
}

// A finding is a line of its own that starts at the margin; the lines under it (its
// reasons, its consequences, the rest of a wrapped line) are indented. The findings said,
// each finding whole, the rest of a wrapped line put back after it.
std::vector<std::string> Findings() {
  std::vector<std::string> findings;
  bool finding = false;
  for (std::size_t i = 1; i < said.size(); ++i) {
    std::size_t indent = said[i].find_first_not_of(' ');
    if (indent == 0) {
      finding = said[i].rfind("byte order:", 0) != 0 && said[i].rfind("answer:", 0) != 0;
      if (finding) findings.push_back(said[i]);
    } else if (indent == 4 && finding) {
      findings.back() += " " + said[i].substr(indent);
    }
  }
  return findings;
}

TEST_P(EveryCard, VerdictNamesWhatTheCardHas) {
  const Card& card = GetParam();
  verdict::Findings result = Judge(Scan(card.config, card.base, card.range, 3));
  EXPECT_EQ(result.order, card.order) << Said();
  std::vector<std::string> findings = Findings();
  ASSERT_EQ(findings.size(), card.findings.size()) << Said();
  for (std::size_t i = 0; i < findings.size(); ++i)
    EXPECT_EQ(findings[i].rfind(card.findings[i], 0), 0u) << Said();
  // The first line says whether there is more; an empty bus is the whole answer.
  const std::string& first = said.at(0);
  std::size_t notes = 0;
  for (const std::string& finding : findings) notes += finding.rfind("note:", 0) == 0;
  if (card.findings.size() == notes) {
    EXPECT_NE(first.find(", nothing else found"), std::string::npos) << Said();
  } else if (card.base == kCardBase) {
    EXPECT_NE(first.find(std::to_string(findings.size() - notes) + " other finding"),
              std::string::npos)
        << Said();
  }
  bool good = card.order == Order::kManual && card.findings.size() == notes;
  EXPECT_EQ(result.Good(), good) << Said();
}

// Every line fits an 80-column terminal, and is broken at a word only when the next word
// would not have fitted; a wrapped line goes on under a deeper indent.
TEST_P(EveryCard, VerdictLinesFitAndBreakAtWords) {
  const Card& card = GetParam();
  Judge(Scan(card.config, card.base, card.range, 3));
  auto indent = [](const std::string& line) { return line.find_first_not_of(' '); };
  for (std::size_t i = 0; i < said.size(); ++i) {
    const std::string& line = said[i];
    EXPECT_LE(line.size(), 79u) << line;
    EXPECT_NE(line.back(), ' ') << line;
    if (i + 1 == said.size() || indent(said[i + 1]) < indent(line) + 4) continue;
    std::string next = said[i + 1].substr(indent(said[i + 1]));
    std::string word = next.substr(0, next.find(' '));
    EXPECT_GT(line.size() + 1 + word.size(), 79u) << "broken early:\n"
                                                  << line << "\n"
                                                  << said[i + 1];
  }
}

// The channels a chart's caption names, and what it says, for each card of the table: the
// channels of a finding; a line every reading passes through is named once, at the top of
// the page, and on no chart.
struct Captions {
  const char* card;
  std::uint64_t channels;
  const char* caption;
  const char* top = "";
};

constexpr std::uint64_t kAll = (std::uint64_t{1} << csv::kChannels) - 1;

// A channel's caption as the page makes it, or nullptr where it names nothing.
const char* CaptionOf(const verdict::Findings& findings, int channel) {
  static char caption[page::kCaptionSize];
  page::Caption(findings, channel, caption);
  return caption[0] ? caption : nullptr;
}
constexpr Captions kCaptions[] = {
    {"default", 0, nullptr},
    {"swapped", 0, nullptr},
    {"steady", 0, nullptr},
    {"stuck_in_low_nibble", 0, nullptr, "line 3 stuck at 1"},
    {"stuck_top_and_middle", 0, nullptr, "line 9 stuck at 1"},
    {"stuck_swapped", 0, nullptr, "line 5 stuck at 1"},
    {"dead_channels", std::uint64_t{1} << 12 | 3ull << 30, "full scale on every cycle"},
    // Every channel at full scale is the stuck lines' doing, not a finding of its own.
    {"stuck_high_lines", 0, nullptr, "lines 9-14 stuck at 1"},
    {"stuck_all_high", 0, nullptr},
    {"tag", kAll, "channel tag"},
    {"tag_swapped", kAll, "channel tag"},
    {"tag_steady", kAll, "channel tag"},
    {"empty_bus", 0, nullptr},
    {"unipolar_range", (std::uint64_t{1} << 24) - 1, "zero on every cycle"},
    {"dead_later", std::uint64_t{1} << 12, "full scale in 2 of 3 cycles (2 to 3)"},
    {"stuck_once", 0, nullptr, "line 9 stuck at 1 in 1 of 3 cycles (2)"},
};

TEST_P(EveryCard, ACaptionNamesWhatTheVerdictFoundOnItsChannel) {
  const Card& card = GetParam();
  const Captions* expected = nullptr;
  for (const Captions& c : kCaptions)
    if (std::string(c.card) == card.name) expected = &c;
  ASSERT_NE(expected, nullptr) << "no captions for " << card.name;
  verdict::Findings findings = Judge(Scan(card.config, card.base, card.range, 3));
  for (int ch = 0; ch < csv::kChannels; ++ch) {
    const char* caption = CaptionOf(findings, ch);
    if (expected->channels >> ch & 1) {
      ASSERT_NE(caption, nullptr) << "channel " << ch << "\n" << Said();
      EXPECT_STREQ(caption, expected->caption) << "channel " << ch;
    } else {
      EXPECT_EQ(caption, nullptr) << "channel " << ch << ": " << caption;
    }
  }
  char top[page::kCaptionSize];
  page::StuckLines(findings, top);
  EXPECT_STREQ(top, expected->top);
}

INSTANTIATE_TEST_SUITE_P(Cards, EveryCard, ::testing::ValuesIn(Cards()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Verdict, GivesItsReasonsForTheOrder) {
  Judge(Scan({}, kCardBase, 0, 3));
  ASSERT_GE(said.size(), 4u);
  EXPECT_EQ(said[1], "byte order: manual (+0 is the low byte: the right table)");
  std::string text = Said();
  for (std::string& line : said) line.erase(0, line.find_first_not_of(' '));
  std::string joined;
  for (const std::string& line : said) joined += line + " ";
  EXPECT_NE(joined.find("low four bits: zero in every manual word"), std::string::npos) << text;
  EXPECT_NE(joined.find("+0 bits 0-3 always read 0: expected"), std::string::npos) << text;
  EXPECT_NE(joined.find("the manual readings move by a median of 1 count,"), std::string::npos)
      << text;
}

// The first line alone answers: where, which byte order, and whether there is more.
TEST(Verdict, FirstLineAnswersAtAGlance) {
  card_model::Config swapped;
  swapped.order = ByteOrder::kHighFirst;
  card_model::Config stuck;
  stuck.stuckBits = 1 << 14;
  const struct {
    const char* card;
    card_model::Config config;
    std::uint16_t base;
    int cycles;
    const char* first;
  } cases[] = {
      {"sound", {}, 0x200, 3, "card at 200: manual byte order, nothing else found (3 cycles)"},
      {"swapped", swapped, 0x200, 2,
       "card at 200: high-first byte order, nothing else found (2 cycles)"},
      {"absent", {}, 0x300, 3, "no card at 300: every byte read FF (an empty bus)"},
      {"stuck", stuck, 0x200, 1, "card at 200: manual byte order, 1 other finding below (1 cycle)"},
  };
  for (const auto& c : cases) {
    Judge(Scan(c.config, c.base, 0, c.cycles));
    ASSERT_FALSE(said.empty()) << c.card;
    EXPECT_EQ(said[0], c.first) << c.card << "\n" << Said();
  }
  tally.Reset();
  said.clear();
  verdict::Findings none = verdict::Find(tally);
  verdict::Write(none, Collect);
  EXPECT_FALSE(none.Good());
  EXPECT_EQ(said, std::vector<std::string>{"no verdict: no readings were taken"});
}

// A steady card with a tag leaves both tests without an answer, and says why.
TEST(Verdict, UndecidedSaysWhy) {
  card_model::Config card;
  card.noise = 0;
  card.channelTag = true;
  Judge(Scan(card, kCardBase, 0, 3));
  auto has = [](const char* start) {
    for (const std::string& line : said)
      if (line.rfind(start, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has("byte order: undecided; check")) << Said();
  EXPECT_TRUE(has("  low four bits: not all zero in either order")) << Said();
  EXPECT_TRUE(has("  noise: no reading moved")) << Said();
}

// Channels that a stuck line puts at full scale are said under the line, with what to do.
TEST(Verdict, AConsequenceIsSaidUnderItsFinding) {
  card_model::Config card;
  card.stuckBits = 0x7E00;
  Judge(Scan(card, kCardBase, 0, 3));
  std::string text = Said();
  std::size_t last = text.rfind("\nstuck data line: +1 bit 6 (line 14)");
  std::size_t under = text.find("\n  with it, channel", last);
  ASSERT_NE(under, std::string::npos) << text;
  EXPECT_EQ(text.find("\nstuck data line", last + 1), std::string::npos) << text;
  EXPECT_NE(text.find("full scale (FFD to FFF) on every cycle", under), std::string::npos) << text;
  EXPECT_EQ(text.find("\nfull scale"), std::string::npos) << text;
}

// The verdict so far in the screen's gap: the order with an arrow to its table, an empty
// bus, the lines and channels flagged, each line within the gap and none left out unsaid.
TEST(Verdict, BriefFitsTheGapBetweenTheTables) {
  card_model::Config swapped, dead, stuck, damaged, later, noisy;
  swapped.order = ByteOrder::kHighFirst;
  later.deadChannels = std::uint64_t{1} << 7;
  later.stuckBits = 1 << 9;
  later.faultFirst = 2;
  later.faultLast = 3;
  noisy.noise = 400;
  dead.deadChannels = std::uint64_t{1} << 12 | 3ull << 30;
  stuck.stuckBits = 1 << 14;
  damaged.stuckBits = 0x7E00;
  damaged.deadChannels = std::uint64_t{0x5555} << 16;
  const struct {
    const char* card;
    card_model::Config config;
    std::uint16_t base;
    std::vector<std::string> lines;
  } cases[] = {
      {"sound", {}, 0x200, {"manual order -->", "nothing else found"}},
      {"swapped", swapped, 0x200, {"<-- high-first", "nothing else found"}},
      {"absent", {}, 0x300, {"no card at 300", "every byte read FF"}},
      {"dead", dead, 0x200, {"manual order -->", "FFF on 12, 30-31"}},
      {"stuck", stuck, 0x200, {"manual order -->", "line 14 stuck at 1"}},
      {"damaged",
       damaged,
       0x200,
       {"manual order -->", "line 9 stuck at 1", "line 10 stuck at 1", "line 11 stuck at 1",
        "line 12 stuck at 1", "and 3 more"}},
      // What comes and goes says in how many cycles it held.
      {"later", later, 0x200, {"manual order -->", "line 9 at 1 2/3", "FFF 2/3 on 7"}},
  };
  for (const auto& c : cases) {
    verdict::Findings findings = Judge(Scan(c.config, c.base, 0, 3));
    kestrawl::GapLine lines[kestrawl::kGapLines];
    int count = kestrawl::Brief(findings, lines);
    EXPECT_EQ(std::vector<std::string>(lines, lines + count), c.lines) << c.card;
  }
  // A list of channels too long for the gap is cut where it says so.
  card_model::Config many;
  many.deadChannels = 0x5555555555ull;
  verdict::Findings findings = Judge(Scan(many, 0x200, 0, 2));
  kestrawl::GapLine lines[kestrawl::kGapLines];
  ASSERT_EQ(kestrawl::Brief(findings, lines), 2);
  EXPECT_STREQ(lines[1], "FFF on 0, 2, 4, ...");
  // Noise against its limit, over enough cycles to judge it: one finding, and each chart's
  // caption its channel's own figure.
  findings = Judge(Scan(noisy, 0x200, 0, 40));
  ASSERT_EQ(kestrawl::Brief(findings, lines), 2) << Said();
  EXPECT_STREQ(lines[1], "noisy 0-47");
  for (int ch = 0; ch < csv::kChannels; ++ch) {
    char caption[page::kCaptionSize];
    page::Caption(findings, ch, caption);
    unsigned noise = findings.channels[ch].noise;
    std::string figure = noise > verdict::kMostNoiseLimit
                             ? "noise more than 255 counts"
                             : "noise " + std::to_string(noise) + " counts";
    EXPECT_EQ(std::string(caption).rfind(figure, 0), 0u) << caption;
    EXPECT_GT(findings.channels[ch].noise, verdict::kDefaultNoiseLimit);
  }
  tally.Reset();
  EXPECT_EQ(kestrawl::Brief(verdict::Find(tally), lines), 0);
}

// One list of findings, made here, worded for the three places that show it: neighbouring
// lines stuck alike are one run in a chart's caption, a line each in the gap (where a run
// would not fit) and on standard error; a change of value, or a line between, ends a run.
TEST(Verdict, OneListOfFindingsGivesEachPlaceItsWords) {
  verdict::Findings f;
  f.readings = 96;
  f.cycles = 1;
  f.base = kCardBase;
  f.order = Order::kManual;
  const struct { std::uint8_t line, value; } stuck[] = {{9, 1}, {10, 1}, {11, 0}, {13, 1}, {14, 1}};
  for (auto [line, value] : stuck)
    f.list[f.count++] = {
        .kind = verdict::Kind::kStuckLine, .channels = kAll, .line = line, .value = value};
  f.list[f.count++] = {
      .kind = verdict::Kind::kFullScale, .channels = std::uint64_t{1} << 5, .consequence = true};

  char top[page::kCaptionSize];
  page::StuckLines(f, top);
  EXPECT_STREQ(top, "lines 9-10 stuck at 1; line 11 stuck at 0; lines 13-14 stuck at 1");
  // The channel the lines put at full scale is not outlined for them: they are named once.
  EXPECT_EQ(CaptionOf(f, 5), nullptr);

  kestrawl::GapLine lines[kestrawl::kGapLines];
  int count = kestrawl::Brief(f, lines);
  EXPECT_EQ(std::vector<std::string>(lines, lines + count),
            (std::vector<std::string>{"manual order -->", "line 9 stuck at 1", "line 10 stuck at 1",
                                      "line 11 stuck at 0", "line 13 stuck at 1", "and 2 more"}));

  said.clear();
  verdict::Write(f, Collect);
  EXPECT_EQ(said.at(0), "card at 200: manual byte order, 5 other findings below (1 cycle)");
  std::vector<std::string> findings = Findings();
  ASSERT_EQ(findings.size(), 5u) << Said();
  EXPECT_EQ(findings[2].rfind("stuck data line: +1 bit 3 (line 11) reads 0", 0), 0u) << Said();
  EXPECT_NE(Said().find("\n  with it, channel 5 reads full scale"), std::string::npos) << Said();
  EXPECT_FALSE(f.Good());

  // Standing alone (after ESC on the screen), the answer does not promise findings below
  // it: it says how to have them said.
  said.clear();
  verdict::WriteAnswer(f, Collect);
  std::string alone;
  for (const std::string& line : said) alone += (alone.empty() ? "" : " ") + line;
  EXPECT_EQ(alone.find("below"), std::string::npos) << alone;
  EXPECT_EQ(alone.rfind("card at 200: manual byte order, 5 other findings (1 cycle); ", 0), 0u)
      << alone;
  EXPECT_NE(alone.find("--live-verdict"), std::string::npos) << alone;
  EXPECT_NE(alone.find("--record FILE"), std::string::npos) << alone;
}

// The simulated card can only stick a line at 1: a line shorted to 0 is made here, on a
// line the readings cross (+1 bit 5 is bit 9 of the manual's word).
TEST(Verdict, ALineThatNeverReadsOneWhereTheReadingsCrossItIsStuck) {
  std::vector<csv::Row> rows = Scan({}, kCardBase, 0, 3);
  for (csv::Row& row : rows) {
    kestrawl::Reading& r = row.reading;
    r.second &= static_cast<std::uint8_t>(~(1u << 5));
    r.word = kestrawl::Word(r.first, r.second, r.order);
    r.reading = kestrawl::ReadingOf(r.word);
  }
  verdict::Findings result = Judge(rows);
  EXPECT_EQ(result.order, Order::kManual) << Said();
  EXPECT_NE(Said().find("\nstuck data line: +1 bit 5 (line 13) reads 0 in every byte"),
            std::string::npos)
      << Said();
  EXPECT_FALSE(result.Good());
}

// Readings on another range, or not from successive cycles, are no noise.
TEST(Verdict, ComparesOnlySuccessiveCyclesOnOneRange) {
  std::vector<csv::Row> rows = Scan({}, kCardBase, 0, 1);
  std::vector<csv::Row> next = Scan({}, kCardBase, 2, 1);
  for (csv::Row& row : next) row.cycle = 2;
  rows.insert(rows.end(), next.begin(), next.end());
  std::vector<csv::Row> later = Scan({}, kCardBase, 2, 1);
  for (csv::Row& row : later) row.cycle = 4;
  rows.insert(rows.end(), later.begin(), later.end());
  verdict::Findings result = Judge(rows);
  EXPECT_EQ(result.order, Order::kManual);
  EXPECT_NE(Said().find("noise: no two successive cycles on one range"), std::string::npos)
      << Said();
}

// The verdict's noise leaves out the cycles of a fault: channel 5 glitches out and back
// and channel 6 goes to full scale and back, every third cycle, each move of it far beyond
// the noise; the median of what is left is the input's own noise of a count or so.
TEST(Verdict, TheNoiseLeavesOutAGlitchsMovesAndThoseToAndFromARail) {
  std::vector<csv::Row> rows = Scan({}, kCardBase, 0, 60);
  for (csv::Row& row : rows) {
    kestrawl::Reading& r = row.reading;
    if (r.order != ByteOrder::kManual || row.cycle % 3 != 2 || (r.channel != 5 && r.channel != 6))
      continue;
    r.reading = r.channel == 6 ? 0xFFF : (r.reading > 2048 ? r.reading - 800 : r.reading + 800);
    r.word = r.reading << 4;
    r.first = static_cast<std::uint8_t>(r.word & 0xFF);
    r.second = static_cast<std::uint8_t>(r.word >> 8);
    ASSERT_EQ(kestrawl::Word(r.first, r.second, r.order), r.word);
  }
  verdict::Findings result = Judge(rows);
  ASSERT_EQ(result.Plausible(), ByteOrder::kManual) << Said();
  // 59 moves a channel; twenty glitches and twenty visits to the rail, each out and back.
  for (int ch : {5, 6}) {
    const verdict::ChannelFigures& g = result.channels[ch];
    EXPECT_EQ(g.compared, 19u) << ch;
    EXPECT_LE(g.noise, 2) << ch;
    EXPECT_EQ(g.above, 0u) << ch;
  }
  EXPECT_EQ(result.channels[7].compared, 59u);
  EXPECT_FALSE(result.Good()) << Said();
  EXPECT_NE(Said().find("channel 6"), std::string::npos) << Said();
}

csv::Row ARow() {
  csv::Row row;
  row.time = kChristmasEve;
  csv::RunId(kChristmasEve - 12045, 4242, 0x3fa91c, row.run);
  row.millis = 12045;
  row.cycle = 3;
  row.reading = {7, 0xA0, 0x07, 0x07A0, 0x07A, 6, 0x3F0, ByteOrder::kManual};
  return row;
}

TEST(RecordingFormat, HeaderAndARowAsTheyStandInTheFile) {
  EXPECT_STREQ(csv::Header(),
               "time_utc,run_id,seconds,scan_cycle,range_code,range_name,byte_order,channel,"
               "byte_0,byte_1,word,reading_hex,reading,base,volts,clipped,card_label\r\n");
  EXPECT_STREQ(csv::Header(csv::Version::kUnlabelled),
               "time_utc,run_id,seconds,scan_cycle,range_code,range_name,byte_order,channel,"
               "byte_0,byte_1,word,reading_hex,reading,base,volts,clipped\r\n");
  EXPECT_STREQ(csv::Header(csv::Version::kOlder),
               "seconds,cycle,range,range_name,table,channel,byte_0,byte_1,word,reading_hex,"
               "reading,base\r\n");
  char line[csv::kLineSize];
  std::size_t length = csv::Format(ARow(), line);
  // -0.625 V + 0x07A x 1.25 V / 4096 = -0.58777 V
  EXPECT_EQ(std::string(line, length),
            "2026-12-24T20:51:03.512Z,20261224T205051Z-4242-3fa91c,12.045,3,6,\xC2\xB1"
            "0.625V,manual,7,0xA0,0x07,0x07A0,0x007A,122,0x3F0,-0.58777,0,\r\n");
  // A label with a comma or a quote is quoted, its quotes doubled, as RFC 4180 has it.
  csv::Row labelled = ARow();
  std::snprintf(labelled.label, sizeof labelled.label, "SN-1004, \"rev B\"");
  length = csv::Format(labelled, line);
  EXPECT_EQ(std::string(line, length).substr(length - 25), ",0,\"SN-1004, \"\"rev B\"\"\"\r\n");
  csv::Reader reader;
  csv::Row back;
  csv::Parse(reader, csv::Header(), std::strlen(csv::Header()), back);
  ASSERT_EQ(csv::Parse(reader, line, length, back), csv::Parsed::kRow) << reader.error;
  EXPECT_STREQ(back.label, labelled.label);
}

// The volts are written and checked in integers; they are what the formatter makes of the
// card's own volts, five decimals rounded to the nearest (a tie to the even), on every range
// and reading.
TEST(RecordingFormat, VoltsAreTheFormattersOnEveryRangeAndReading) {
  for (std::uint8_t range = 0; range < kestrawl::kRangeCount; ++range)
    for (unsigned reading = 0; reading <= kestrawl::kFullScale; ++reading) {
      csv::Row row = ARow();
      row.reading.range = range;
      row.reading.word = static_cast<std::uint16_t>(reading << 4);
      row.reading.first = static_cast<std::uint8_t>(row.reading.word & 0xFF);
      row.reading.second = static_cast<std::uint8_t>(row.reading.word >> 8);
      row.reading.order = ByteOrder::kManual;
      row.reading.reading = static_cast<std::uint16_t>(reading);
      char line[csv::kLineSize];
      std::string text(line, csv::Format(row, line));
      // The volts, before the clipped column and the label.
      std::size_t end = text.rfind(',', text.rfind(',') - 1);
      std::size_t start = text.rfind(',', end - 1) + 1;
      char expected[32];
      std::snprintf(expected, sizeof expected, "%.5f",
                    kestrawl::Volts(*kestrawl::SpanOf(range), reading));
      ASSERT_EQ(text.substr(start, end - start), expected)
          << "range " << int{range} << ", " << reading;
      csv::Reader reader;
      csv::Row back;
      csv::Parse(reader, csv::Header(), std::strlen(csv::Header()), back);
      ASSERT_EQ(csv::Parse(reader, text.data(), text.size(), back), csv::Parsed::kRow)
          << reader.error;
      ASSERT_EQ(back, row);
    }
}

// A row the writer wrote is read on its text as it stands; the same row in the other forms
// a field may take (quoted, in lower case, without the leading zeros, volts shortened or
// longer) is read field by field, to the same row; and a volts field more than half its last
// decimal off is refused, in the same words either way.
TEST(RecordingFormat, EveryFormOfARowReadsAlike) {
  const std::string written =
      "2026-12-24T20:51:03.512Z,20261224T205051Z-4242-3fa91c,12.045,3,6,\xC2\xB1"
      "0.625V,manual,7,0xA0,0x07,0x07A0,0x007A,122,0x3F0,-0.58777,0,\r\n";
  struct Form {
    const char* from;
    const char* to;
    const char* fault;  // "" for a row that reads
  } forms[] = {
      {"", "", ""},
      {"20261224T205051Z-4242", "\"20261224T205051Z-4242\"", ""},
      {"0xA0,0x07,0x07A0,0x007A", "0xa0,0x7,0x7a0,0x7A", ""},
      {"12.045", "012.045", ""},
      {"12.045", "12.0451", "field 3 (seconds) \"12.0451\": not seconds"},
      {"-0.58777", "-0.5878", "field 15 (volts) \"-0.5878\""},
      {"-0.58777", "-0.587774", ""},
      {"-0.58777", "-0.58778", "field 15 (volts) \"-0.58778\": not the volts of the reading"},
      {"-0.58777", "-0.587765", ""},
      {"-0.58777", "-0.587764", "field 15 (volts) \"-0.587764\""},
      {"0x3F0", "0x3F8", "field 14 (base) \"0x3F8\": not a base address"},
      {"manual,7", "manual,48", "field 8 (channel) \"48\": not a channel, 0 to 47"},
      {"0x007A", "0x007B", "field 12 (reading_hex) \"0x007B\": not the word's upper 12 bits"},
      {",0,\r", ",1,\r", "field 16 (clipped) \"1\": not 1 for a reading of 000 or FFF"},
      {",0,\r", ",0,SN-1004\r", ""},
      {",0,\r", ",0,\"SN-1004, \"\"rev B\"\"\"\r", ""},
      {",0,\r", ",0,SN\x01\r", "field 17 (card_label) \"SN\\x01\": not a card's label"},
      {",0,\r", ",0\r", "16 fields, a reading has 17"},
  };
  for (const Form& form : forms) {
    std::string text = written;
    if (form.from[0] != '\0') text.replace(text.find(form.from), std::strlen(form.from), form.to);
    csv::Reader reader;
    csv::Row back;
    csv::Parse(reader, csv::Header(), std::strlen(csv::Header()), back);
    csv::Parsed parsed = csv::Parse(reader, text.data(), text.size(), back);
    if (form.fault[0] == '\0') {
      csv::Row row = ARow();
      ASSERT_EQ(parsed, csv::Parsed::kRow) << form.to << ": " << reader.error;
      EXPECT_EQ(back.reading, row.reading) << form.to;
      EXPECT_EQ(back.cycle, row.cycle) << form.to;
    } else {
      ASSERT_EQ(parsed, csv::Parsed::kFault) << form.to;
      EXPECT_EQ(std::string(reader.error).rfind(std::string("line 2: ") + form.fault, 0), 0u)
          << reader.error;
    }
  }
}

// The widest values of every field are written whole and read back as they were: no
// number wraps, however long the run.
TEST(RecordingFormat, EveryFieldAtItsWidestReadsBack) {
  csv::Row row = ARow();
  row.time = 253402300799999;  // 9999-12-31T23:59:59.999Z
  csv::RunId(row.time, 2147483647, 0xFFFFFF, row.run);
  row.millis = 9999999999;  // 9999999.999 s
  row.cycle = 4294967295;
  row.reading = {47, 0xFF, 0xF0, 0xFFF0, 0xFFF, 8, 0x3F0, ByteOrder::kHighFirst};
  std::string widest;  // the most characters, each of the most bytes (U+10348)
  for (int i = 0; i < kestrawl::kMostLabel; ++i) widest += "\xF0\x90\x8D\x88";
  std::snprintf(row.label, sizeof row.label, "%s", widest.c_str());
  char line[csv::kLineSize];
  std::string text(line, csv::Format(row, line));
  EXPECT_EQ(text,
            "9999-12-31T23:59:59.999Z,99991231T235959Z-2147483647-ffffff,9999999.999,4294967295,8,"
            "\xC2\xB1"
            "10V,high-first,47,0xFF,0xF0,0xFFF0,0x0FFF,4095,0x3F0,9.99512,1," +
                widest + "\r\n");
  csv::Reader reader;
  csv::Row back;
  ASSERT_EQ(csv::Parse(reader, csv::Header(), std::strlen(csv::Header()), back),
            csv::Parsed::kHeader);
  ASSERT_EQ(csv::Parse(reader, text.data(), text.size(), back), csv::Parsed::kRow) << reader.error;
  EXPECT_EQ(back, row);
}

namespace {

// A row of each version, as the program wrote it.
constexpr const char* kGoodRow =
    "1.001,1,0,\xC2\xB1"
    "5V,manual,5,30,21,2130,0213,531,200";
constexpr const char* kUnlabelledRow =
    "2026-12-24T20:51:03.512Z,20261224T205102Z-4242,1.001,1,0,\xC2\xB1"
    "5V,manual,5,0x30,0x21,0x2130,0x0213,531,0x200,-3.70361,0";
const std::string kCurrentRow = kUnlabelledRow + std::string(",SN-1004");

// The first fault of a recording made of these lines, after the header of `version`.
std::string FirstFault(const std::vector<std::string>& lines,
                       csv::Version version = csv::Version::kOlder) {
  csv::Reader reader;
  csv::Row row;
  std::vector<std::string> all = lines;
  if (version != csv::Version::kUnknown) all.insert(all.begin(), csv::Header(version));
  for (const std::string& line : all)
    if (csv::Parse(reader, line.data(), line.size(), row) == csv::Parsed::kFault)
      return reader.error;
  return csv::Finish(reader) ? "" : reader.error;
}

// kCurrentRow with field `field` (from 1) replaced.
std::string With(int field, const std::string& value) {
  std::string row = kCurrentRow;
  std::size_t at = 0;
  for (int f = 1; f < field; ++f) at = row.find(',', at) + 1;
  std::size_t end = row.find(',', at);
  return row.replace(at, end == std::string::npos ? std::string::npos : end - at, value);
}

// The rows of whole cycles 1 to `cycles` of one run, channel by channel, as the writer
// writes them.
std::vector<std::string> Cycles(int cycles, const char* run = "20261224T205102Z-4242") {
  std::vector<std::string> lines;
  for (int cycle = 1; cycle <= cycles; ++cycle)
    for (bool manual : {false, true})
      for (std::uint8_t ch = 0; ch < csv::kChannels; ++ch) {
        csv::Row row;
        row.time = kChristmasEve;
        std::snprintf(row.run, sizeof row.run, "%s", run);
        row.cycle = static_cast<std::uint32_t>(cycle);
        row.reading = {ch,
                       static_cast<std::uint8_t>(manual ? 0x00 : 0x80),
                       static_cast<std::uint8_t>(manual ? 0x80 : 0x00),
                       0x8000,
                       0x800,
                       0,
                       0x200,
                       manual ? ByteOrder::kManual : ByteOrder::kHighFirst};
        char line[csv::kLineSize];
        lines.emplace_back(line, csv::Format(row, line));
      }
  return lines;
}

}  // namespace

TEST(RecordingFormat, NamesTheLineAndTheFaultOfABadRecording) {
  struct Case {
    std::vector<std::string> lines;
    csv::Version header;
    const char* fault;
  } cases[] = {
      {{"time,cycle,range\r\n"},
       csv::Version::kUnknown,
       "line 1: wrong header; a recording begins with "
       "time_utc,run_id,seconds,"},
      {{}, csv::Version::kUnknown, "line 1: no header, the file is empty"},
      {{}, csv::Version::kCurrent, "after line 1: a header and no readings"},
      {{kGoodRow,
        "1.001,1,0,\xC2\xB1"
        "5V,manual,48,30,21,2130,0213,531,200"},
       csv::Version::kOlder,
       "line 3: field 6 (channel) \"48\": not a channel, 0 to 47"},
      {{"1.001,1,0,\xC2\xB1"
        "5V,left,5,30,21,2130,0213,531,200"},
       csv::Version::kOlder,
       "line 2: field 5 (table) \"left\": not a byte order"},
      {{"1.001,1,0,\xC2\xB1"
        "5V,manual,5,30,21,3021,0302,770,200"},
       csv::Version::kOlder,
       "line 2: field 9 (word) \"3021\": not the two bytes in the row's byte order"},
      {{"1.001,1,1,\xC2\xB1"
        "5V,manual,5,30,21,2130,0213,531,200"},
       csv::Version::kOlder,
       "line 2: field 4 (range_name)"},
      {{"1.001,1,0,\xC2\xB1"
        "5V,manual,5,30,21,2130,0213,532,200"},
       csv::Version::kOlder,
       "line 2: field 11 (reading) \"532\": not the reading in hex"},
      {{"1.001,1,0,\xC2\xB1"
        "5V,manual,5,30,21,2130,0213,531,0FF"},
       csv::Version::kOlder,
       "line 2: field 12 (base) \"0FF\""},
      {{"1.0015,1,0,\xC2\xB1"
        "5V,manual,5,30,21,2130,0213,531,200"},
       csv::Version::kOlder,
       "line 2: field 1 (seconds)"},
      {{"1.001,1,0,\xC2\xB1"
        "5V,manual,5,30,21,2130,0213,531"},
       csv::Version::kOlder,
       "line 2: 11 fields, a reading has 12"},
      {{"1.001,1,0,\"\xC2\xB1"
        "5V,manual"},
       csv::Version::kOlder,
       "line 2: field 4 has no closing quote"},
      {{kGoodRow, "", kGoodRow}, csv::Version::kOlder, "line 3: an empty line"},
      {{kGoodRow},
       csv::Version::kOlder,
       "line 2: cycle 1 (lines 2 to 2, the last) has no reading of channel 0 in the "
       "high-first table"},
      // A NUL byte and what follows it are not taken for the end of the line.
      {{std::string(kGoodRow) + std::string("\0,EXTRA,FIELDS\r\n", 16)},
       csv::Version::kOlder,
       "line 2: a NUL byte at column 48"},
      {{std::string("\0", 1) + kCurrentRow},
       csv::Version::kCurrent,
       "line 2: a NUL byte at column 1"},
      // Saved in Latin-1, as LibreOffice saves CSV unless told: the sign is one byte, and
      // the encoding is named rather than the range's name found wrong.
      {{With(6,
             "\xB1"
             "5V")},
       csv::Version::kCurrent,
       "line 2: byte B1 at column 58 is not UTF-8: the file was saved in another encoding, "
       "such as Latin-1"},
      {{With(17, "caf\xE9")}, csv::Version::kCurrent, "line 2: byte E9 at column 120 is not UTF-8"},
      // A run's id, with its random part or without (as runs before it wrote it).
      {{With(2, "20261224T205102Z-4242-")}, csv::Version::kCurrent, "line 2: field 2 (run_id)"},
      {{With(2, "20261224T205102Z-4242-3fa91g")},
       csv::Version::kCurrent,
       "line 2: field 2 (run_id)"},
      {{With(2, "20261224T205102Z--3fa91c")}, csv::Version::kCurrent, "line 2: field 2 (run_id)"},
      // The format written now: each field within its range, named when it is not.
      {{With(1, "2026-02-29T20:51:03.512Z")},
       csv::Version::kCurrent,
       "line 2: field 1 (time_utc) \"2026-02-29T20:51:03.512Z\": not a UTC time"},
      {{With(1, "2026-12-24T24:00:00.000Z")}, csv::Version::kCurrent, "line 2: field 1 (time_utc)"},
      {{With(1, "2026/12/24 20:51:03.512+01:00")},
       csv::Version::kCurrent,
       "line 2: field 1 (time_utc)"},
      {{With(2, "20261224T205102Z")}, csv::Version::kCurrent, "line 2: field 2 (run_id)"},
      {{With(2, "20261224T205102Z-42x")}, csv::Version::kCurrent, "line 2: field 2 (run_id)"},
      {{With(3, "99999999999.000")}, csv::Version::kCurrent, "line 2: field 3 (seconds)"},
      {{With(4, "4294967296")},
       csv::Version::kCurrent,
       "line 2: field 4 (scan_cycle) \"4294967296\": not a cycle number"},
      {{With(4, "0")}, csv::Version::kCurrent, "line 2: field 4 (scan_cycle)"},
      {{With(5, "9")}, csv::Version::kCurrent, "line 2: field 5 (range_code) \"9\""},
      {{With(9, "30")}, csv::Version::kCurrent, "line 2: field 9 (byte_0) \"30\": not a byte"},
      {{With(10, "0x121")}, csv::Version::kCurrent, "line 2: field 10 (byte_1)"},
      {{With(12, "0x1213")}, csv::Version::kCurrent, "line 2: field 12 (reading_hex)"},
      {{With(14, "0x3F1")}, csv::Version::kCurrent, "line 2: field 14 (base) \"0x3F1\""},
      {{With(15, "-3.70")},
       csv::Version::kCurrent,
       "line 2: field 15 (volts) \"-3.70\": not the volts of the reading"},
      {{With(15, "-3.70367")}, csv::Version::kCurrent, "line 2: field 15 (volts)"},
      {{With(16, "1")}, csv::Version::kCurrent, "line 2: field 16 (clipped) \"1\""},
      {{kCurrentRow + std::string(",0")}, csv::Version::kCurrent, "line 2: more than 17 fields"},
      {{kGoodRow}, csv::Version::kCurrent, "line 2: 12 fields, a reading has 17"},
      {{kUnlabelledRow}, csv::Version::kCurrent, "line 2: 16 fields, a reading has 17"},
      {{kCurrentRow}, csv::Version::kUnlabelled, "line 2: more than 16 fields"},
      // The label: printable UTF-8 of at most 64 characters, in quotes where it must be.
      {{With(17, std::string(65, 'x'))},
       csv::Version::kCurrent,
       "line 2: field 17 (card_label) \"xxxx"},
      {{With(17, "SN\t1004")},
       csv::Version::kCurrent,
       "line 2: field 17 (card_label) \"SN\\t1004\": not a card's label: printable UTF-8 of at "
       "most 64 characters"},
      {{With(17, "\"SN-1004")}, csv::Version::kCurrent, "line 2: field 17 has no closing quote"},
  };
  for (const Case& c : cases) {
    std::string fault = FirstFault(c.lines, c.header);
    EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault << "\nshould begin: " << c.fault;
  }
}

// Two recordings joined by cat: the second one's header, in any of the formats, is told as
// a header, with the way to join them.
TEST(RecordingFormat, ASecondHeaderIsToldAsOneInEveryFormat) {
  struct Format {
    csv::Version version;
    std::string row;
  } formats[] = {{csv::Version::kCurrent, kCurrentRow},
                 {csv::Version::kUnlabelled, kUnlabelledRow},
                 {csv::Version::kOlder, kGoodRow}};
  for (const Format& first : formats)
    for (const Format& second : formats)
      EXPECT_EQ(FirstFault({first.row, csv::Header(second.version)}, first.version),
                "line 3: a second header, as from cat of two recordings; join them so: tail -n +2 "
                "SECOND >> FIRST")
          << csv::Header(second.version) << "after a row of " << csv::Header(first.version);
}

// A field out of its limits is told them in words, whole: they are made from the card's
// limits and the format's, so a changed constant shows here.
TEST(RecordingFormat, AFieldOutOfItsLimitsIsToldThem) {
  struct Case {
    int field;
    const char* value;
    const char* fault;
  } cases[] = {
      {4, "0", "line 2: field 4 (scan_cycle) \"0\": not a cycle number, 1 to 4294967295"},
      {5, "9", "line 2: field 5 (range_code) \"9\": not a range code, 0 to 8"},
      {7, "left", "line 2: field 7 (byte_order) \"left\": not a byte order, high-first or manual"},
      {8, "48", "line 2: field 8 (channel) \"48\": not a channel, 0 to 47"},
      {14, "0x3F1", "line 2: field 14 (base) \"0x3F1\": not a base address, 100 to 3F0"},
      {14, "0x0FF", "line 2: field 14 (base) \"0x0FF\": not a base address, 100 to 3F0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FirstFault({With(c.field, c.value)}, csv::Version::kCurrent), c.fault);
}

// The longest of the reader's messages names the whole header it expected, not a cut one.
TEST(RecordingFormat, AWrongHeaderIsToldTheWholeHeader) {
  std::string fault = FirstFault({"time,cycle,range\r\n"}, csv::Version::kUnknown);
  std::string header = csv::Header();
  header.resize(header.size() - 2);  // without its CR LF
  EXPECT_EQ(fault, "line 1: wrong header; a recording begins with " + header);
}

// The time of day in its own form and in the forms tools write it back in, to the nearest
// millisecond; anything else, or a time that is not UTC, refused.
TEST(RecordingFormat, ReadsTheTimeFormsToolsWriteBack) {
  constexpr std::uint64_t kAt = 1798145463512;  // 2026-12-24T20:51:03.512Z
  struct Case {
    const char* text;
    std::uint64_t millis;  // 0: refused
  };
  const Case cases[] = {
      {"2026-12-24T20:51:03.512Z", kAt},
      {"2026-12-24 20:51:03.512000+00:00", kAt},  // pandas
      {"2026/12/24 20:51:03.512", kAt},           // gnumeric
      {"2026-12-24 20:51:03.512", kAt},           // R, LibreOffice
      {"2026-12-24 20:51:03.5119999999", kAt},    // a float's digits
      {"2026-12-24T20:51:03.512+0000", kAt},
      {"2026-12-24 20:51:03", kAt - 512},
      {"2026-12-24 20:51:03.999999", kAt - 512 + 1000},  // rounds up to the next second
      {"2026-12-24 20:51:03.512+01:00", 0},
      {"2026-12-24 20:51:03.", 0},
      {"2026-12-24-20:51:03.512", 0},
      {"2026/12-24 20:51:03.512", 0},
      {"2026-02-29 20:51:03.512", 0},
      {"2026-12-24 20:51:03.512 ", 0},
      {"2026-12-24 20:51", 0},
  };
  for (const Case& c : cases) {
    std::uint64_t millis = 0;
    bool read = time_forms::Read(c.text, millis);
    EXPECT_EQ(read, c.millis != 0) << c.text;
    if (read) {
      EXPECT_EQ(millis, c.millis) << c.text;
    }
  }
}

// The reader takes what the writer writes: whole cycles, one after the other, each
// channel once in each table; a fault names the first line of its cycle.
TEST(RecordingFormat, TakesOnlyWholeCyclesInTurn) {
  std::vector<std::string> two = Cycles(2);
  ASSERT_EQ(FirstFault(two, csv::Version::kCurrent), "");
  std::vector<std::string> added = two;  // a second run, added with --append
  for (const std::string& line : Cycles(1, "20261224T215102Z-4343")) added.push_back(line);
  EXPECT_EQ(FirstFault(added, csv::Version::kCurrent), "");

  auto without = [&](std::size_t at) {
    std::vector<std::string> lines = two;
    lines.erase(lines.begin() + static_cast<long>(at));
    return lines;
  };
  auto with = [&](std::size_t at, std::size_t from) {
    std::vector<std::string> lines = two;
    lines[at] = lines[from];
    return lines;
  };
  auto with_end = [&](const std::vector<std::string>& end) {
    std::vector<std::string> lines = two;
    lines.insert(lines.end(), end.begin(), end.end());
    return lines;
  };
  std::vector<std::string> cut_then_blank = without(96 + 95);
  cut_then_blank.push_back("\r\n");
  std::vector<std::string> skipped(two.begin(), two.begin() + 96);  // cycle 1, then 3
  std::vector<std::string> three = Cycles(3);
  skipped.insert(skipped.end(), three.begin() + 192, three.end());
  const struct {
    std::vector<std::string> lines;
    const char* fault;
  } cases[] = {
      // Line 2 is cycle 1's first; cycle 2 begins at line 98.
      {without(5), "line 2: cycle 1 (lines 2 to 96) has no reading of channel 5 in the high-first"},
      {without(96 + 95),
       "line 98: cycle 2 (lines 98 to 192, the last) has no reading of channel 47 in the manual"},
      {with(100, 99),
       "line 98: cycle 2 reads channel 3 of the high-first table twice, again at "
       "line 102"},
      {skipped, "line 98: cycle 3 follows cycle 1 (from line 2)"},
      {std::vector<std::string>(two.begin(), two.begin() + 96), ""},
      // One empty line may end a recording, as an editor or a spreadsheet leaves it; not
      // two, nor a row after it, nor one that ends a cycle cut short.
      {with_end({"\r\n"}), ""},
      {with_end({"\n"}), ""},
      {with_end({"\r\n", "\r\n"}), "line 194: an empty line, not a reading"},
      {with_end({"\r\n", two[0]}), "line 194: an empty line, not a reading"},
      {cut_then_blank, "line 98: cycle 2 (lines 98 to 192, the last) has no reading of channel 47"},
  };
  for (const auto& c : cases) {
    std::string fault = FirstFault(c.lines, csv::Version::kCurrent);
    EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault << "\nshould begin: " << c.fault;
  }
  // The range or the base address stays the same through a cycle.
  std::vector<std::string> changed = two;
  changed[50].replace(changed[50].find(",0,\xC2\xB1"
                                       "5V,"),
                      8, ",1,0-10V,");
  changed[50].replace(changed[50].find(",0.00000,"), 9, ",5.00000,");
  EXPECT_EQ(FirstFault(changed, csv::Version::kCurrent),
            "line 52: the range changes inside cycle 1 (from line 2)");
}

// What a run may add to: only a sound recording in the format written now, in CR LF line
// ends, without a byte-order mark.
TEST(RecordingFormat, SaysWhyARecordingMayNotBeAddedTo) {
  auto refusal = [](const std::vector<std::string>& lines) -> std::string {
    csv::Reader reader;
    csv::Row row;
    for (const std::string& line : lines)
      EXPECT_NE(csv::Parse(reader, line.data(), line.size(), row), csv::Parsed::kFault)
          << reader.error;
    EXPECT_TRUE(csv::Finish(reader)) << reader.error;
    const char* why = csv::RefuseToAppend(reader);
    return why ? why : "";
  };
  std::vector<std::string> sound = Cycles(1);
  sound.insert(sound.begin(), csv::Header());
  EXPECT_EQ(refusal(sound), "");
  std::vector<std::string> marked = sound;
  marked[0] = "\xEF\xBB\xBF" + marked[0];
  EXPECT_NE(refusal(marked).find("byte-order mark"), std::string::npos);
  std::vector<std::string> lf = sound;
  lf[7].erase(lf[7].size() - 2, 1);
  EXPECT_NE(refusal(lf).find("CR LF"), std::string::npos);
  std::vector<std::string> open = sound;
  open.back().erase(open.back().size() - 2);
  EXPECT_NE(refusal(open).find("no line end"), std::string::npos);
  std::vector<std::string> blank = sound;
  blank.push_back("\r\n");
  EXPECT_NE(refusal(blank).find("ends with an empty line"), std::string::npos);
  std::vector<std::string> older = {csv::Header(csv::Version::kOlder)};
  for (int table = 0; table < 2; ++table)
    for (int ch = 0; ch < csv::kChannels; ++ch)
      older.push_back(
          "1.001,1,0,\xC2\xB1"
          "5V," +
          std::string(table ? "manual," : "high-first,") + std::to_string(ch) + "," +
          (table ? "00,80,8000" : "80,00,8000") + ",0800,2048,200\r\n");
  EXPECT_NE(refusal(older).find("the older format"), std::string::npos);
}

// A recording saved again by a spreadsheet may quote its fields and begin with a mark.
TEST(RecordingFormat, ReadsQuotedFieldsAndAByteOrderMark) {
  csv::Reader reader;
  csv::Row row;
  std::string header = std::string("\xEF\xBB\xBF") + csv::Header(csv::Version::kOlder);
  ASSERT_EQ(csv::Parse(reader, header.data(), header.size(), row), csv::Parsed::kHeader)
      << reader.error;
  std::string quoted =
      "\"1.001\",1,0,\"\xC2\xB1"
      "5V\",\"man\"\"ual\",5,30,21,2130,0213,531,200\n";
  EXPECT_EQ(csv::Parse(reader, quoted.data(), quoted.size(), row), csv::Parsed::kFault);
  EXPECT_NE(std::string(reader.error).find("\"man\"ual\""), std::string::npos) << reader.error;
  quoted =
      "\"1.001\",1,0,\"\xC2\xB1"
      "5V\",\"manual\",5,30,21,2130,0213,531,200\n";
  ASSERT_EQ(csv::Parse(reader, quoted.data(), quoted.size(), row), csv::Parsed::kRow)
      << reader.error;
  csv::Row expected;
  expected.millis = 1001;
  expected.cycle = 1;
  expected.reading = {5, 0x30, 0x21, 0x2130, 0x213, 0, 0x200, ByteOrder::kManual};
  EXPECT_EQ(row, expected);
  // A spreadsheet writes the volts without their trailing zeros, and may quote them.
  csv::Reader current;
  std::string line = csv::Header();
  ASSERT_EQ(csv::Parse(current, line.data(), line.size(), row), csv::Parsed::kHeader);
  line = Cycles(1)[0];
  line.replace(line.find(",0.00000,"), 9, ",\"0\",");
  EXPECT_EQ(csv::Parse(current, line.data(), line.size(), row), csv::Parsed::kRow) << current.error;
}

// A recording replayed answers the port space in the card's place: at the recording's base,
// each conversion the selected channel's next bytes in the file's order, cycle after cycle
// and from the first again after the last; an empty bus everywhere else.
TEST(Replay, AnswersInTheCardsPlaceAtTheRecordingsBase) {
  card_model::Config card;
  card.base = 0x300;
  card.noise = 40;  // each cycle's bytes its own
  card.channelTag = true;
  card.stuckBits = 1 << 9;
  std::vector<csv::Row> rows = Scan(card, 0x300, 2, 2);
  test_dir::TempDir dir;
  ASSERT_TRUE(dir.Make("replay"));
  std::string path = dir.File("card.csv");
  std::string file = csv::Header();
  for (const csv::Row& row : rows) {
    char line[csv::kLineSize];
    file.append(line, csv::Format(row, line));
  }
  FILE* out = std::fopen(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), out), file.size());
  ASSERT_EQ(std::fclose(out), 0);

  fake::Reset();
  replay::Start start;
  ASSERT_EQ(replay::Open(path.c_str(), start), exit_status::kRun);
  EXPECT_EQ(start.base, 0x300);
  EXPECT_EQ(start.range, 2);
  port_space::Use(port_space::kReplay);
  kestrawl::base = start.base;
  for (int pass = 0; pass < 2; ++pass)
    for (const csv::Row& row : rows) {
      kestrawl::SetChannel(row.reading.channel);
      kestrawl::StartConv();
      timing::delay(1);
      EXPECT_EQ(ports::inportb(0x300), row.reading.first)
          << row.cycle << " " << row.reading.channel;
      EXPECT_EQ(ports::inportb(0x301), row.reading.second)
          << row.cycle << " " << row.reading.channel;
    }
  for (int port : {0x2FF, 0x302, 0x303, 0x304, 0x200}) {
    EXPECT_EQ(ports::inportb(static_cast<std::uint16_t>(port)), 0xFF) << std::hex << port;
  }
  fake::Reset();                               // the card's model answers again
  EXPECT_EQ(ports::inportb(kCardBase), 0x00);  // a fresh card of the default configuration
}
