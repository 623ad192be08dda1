// Readings as data: cards of every kind read as the scan reads them, written as a
// recording, read back, and judged by the verdict.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card/card.hpp"
#include "card/reading.hpp"
#include "diag/verdict.hpp"
#include "platform/files/csv.hpp"
#include "platform/sim/card_model.hpp"
#include "platform/timing.hpp"
#include "tests/fakes.hpp"

namespace {

namespace verdict = kestrawl::verdict;
using kestrawl::ByteOrder;
using verdict::Order;

constexpr std::uint16_t kCardBase = 0x200;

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
        rows.push_back({static_cast<std::uint32_t>(fake::Now() / 1000),
                        static_cast<std::uint32_t>(cycle), kestrawl::LastReading(bLikeManual)});
      }
  }
  return rows;
}

std::vector<std::string> said;
void Collect(const char* line) {
  said.push_back(line);
}

verdict::Result Judge(const std::vector<csv::Row>& rows) {
  verdict::Reset();
  for (const csv::Row& row : rows) verdict::Add(row.reading, row.cycle);
  said.clear();
  return verdict::Write(Collect);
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
      {"stuck_top_and_middle",
       With([](card_model::Config& c) { c.stuckBits = 1 << 15 | 1 << 9; }),
       kCardBase,
       0,
       Order::kManual,
       {"stuck data line: +1 bit 1 (line 9) reads 1",
        "stuck data line: +1 bit 7 (line 15) reads 1"}},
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
      {"empty_bus", {}, 0x300, 0, Order::kUndecided, {"empty bus: every byte reads FF"}},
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

TEST_P(EveryCard, VerdictNamesWhatTheCardHas) {
  const Card& card = GetParam();
  verdict::Result result = Judge(Scan(card.config, card.base, card.range, 3));
  EXPECT_EQ(result.order, card.order) << Said();
  // The finding lines follow the header line, the order line and its two reasons.
  std::vector<std::string> findings;
  for (std::size_t i = 1; i < said.size(); ++i)
    if (said[i].rfind("byte order:", 0) != 0 && said[i].rfind("  ", 0) != 0)
      findings.push_back(said[i]);
  if (card.findings.empty() && card.order != Order::kUndecided) {
    EXPECT_EQ(findings, std::vector<std::string>{"nothing else found"}) << Said();
  } else {
    ASSERT_EQ(findings.size(), card.findings.size()) << Said();
    for (std::size_t i = 0; i < findings.size(); ++i)
      EXPECT_EQ(findings[i].rfind(card.findings[i], 0), 0u) << Said();
  }
  bool good = card.order == Order::kManual && card.findings.empty();
  EXPECT_EQ(result.Good(), good) << Said();
}

INSTANTIATE_TEST_SUITE_P(Cards, EveryCard, ::testing::ValuesIn(Cards()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Verdict, GivesItsReasonsForTheOrder) {
  Judge(Scan({}, kCardBase, 0, 3));
  ASSERT_GE(said.size(), 4u);
  EXPECT_EQ(said[1], "byte order: manual (+0 is the low byte: the right table)");
  EXPECT_NE(said[2].find("zero in every manual word"), std::string::npos) << Said();
  EXPECT_NE(said[2].find("+0 bits 0-3 always read 0: expected"), std::string::npos) << Said();
  EXPECT_NE(said[3].find("the manual readings move by a median of 1 count,"), std::string::npos)
      << Said();
}

// A steady card with a tag leaves both tests without an answer, and says why.
TEST(Verdict, UndecidedSaysWhy) {
  card_model::Config card;
  card.noise = 0;
  card.channelTag = true;
  Judge(Scan(card, kCardBase, 0, 3));
  EXPECT_EQ(said[1], "byte order: undecided");
  EXPECT_EQ(said[2].rfind("  low four bits: not all zero in either order", 0), 0u) << Said();
  EXPECT_EQ(said[3].rfind("  noise: no reading moved", 0), 0u) << Said();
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
  verdict::Result result = Judge(rows);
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
  verdict::Result result = Judge(rows);
  EXPECT_EQ(result.order, Order::kManual);
  EXPECT_NE(Said().find("noise: no two successive cycles on one range"), std::string::npos)
      << Said();
}

TEST(RecordingFormat, HeaderAndARowAsTheyStandInTheFile) {
  EXPECT_STREQ(csv::Header(),
               "seconds,cycle,range,range_name,table,channel,byte_0,byte_1,word,reading_hex,"
               "reading,base\r\n");
  csv::Row row{12045, 3, {7, 0xA0, 0x07, 0x07A0, 0x07A, 6, 0x3F0, ByteOrder::kManual}};
  char line[csv::kLineSize];
  std::size_t length = csv::Format(row, line);
  EXPECT_EQ(std::string(line, length),
            "12.045,3,6,\xC2\xB1"
            "0.625V,manual,7,A0,07,07A0,007A,122,3F0\r\n");
}

namespace {

constexpr const char* kGoodRow =
    "1.001,1,0,\xC2\xB1"
    "5V,manual,5,30,21,2130,0213,531,200";

// The first fault of a recording made of these lines, after the header.
std::string FirstFault(const std::vector<std::string>& lines, bool header = true) {
  csv::Reader reader;
  csv::Row row;
  std::vector<std::string> all = lines;
  if (header) all.insert(all.begin(), csv::Header());
  for (const std::string& line : all)
    if (csv::Parse(reader, line.data(), line.size(), row) == csv::Parsed::kFault)
      return reader.error;
  return csv::Finish(reader) ? "" : reader.error;
}

}  // namespace

TEST(RecordingFormat, NamesTheLineAndTheFaultOfABadRecording) {
  struct Case {
    std::vector<std::string> lines;
    bool header;
    const char* fault;
  } cases[] = {
      {{"time,cycle,range\r\n"},
       false,
       "line 1: wrong header; a recording begins with "
       "seconds,cycle,"},
      {{}, false, "line 1: no header, the file is empty"},
      {{kGoodRow,
        "1.001,1,0,\xC2\xB1"
        "5V,manual,48,30,21,2130,0213,531,200"},
       true,
       "line 3: field 6 (channel) \"48\": not a channel, 0 to 47"},
      {{"1.001,1,0,\xC2\xB1"
        "5V,left,5,30,21,2130,0213,531,200"},
       true,
       "line 2: field 5 (table) \"left\": not a table"},
      {{"1.001,1,0,\xC2\xB1"
        "5V,manual,5,30,21,3021,0302,770,200"},
       true,
       "line 2: field 9 (word) \"3021\": not the two bytes in the table's order"},
      {{"1.001,1,1,\xC2\xB1"
        "5V,manual,5,30,21,2130,0213,531,200"},
       true,
       "line 2: field 4 (range_name)"},
      {{"1.001,1,0,\xC2\xB1"
        "5V,manual,5,30,21,2130,0213,532,200"},
       true,
       "line 2: field 11 (reading) \"532\": not the reading in hex"},
      {{"1.001,1,0,\xC2\xB1"
        "5V,manual,5,30,21,2130,0213,531,0FF"},
       true,
       "line 2: field 12 (base) \"0FF\""},
      {{"1.0015,1,0,\xC2\xB1"
        "5V,manual,5,30,21,2130,0213,531,200"},
       true,
       "line 2: field 1 (seconds)"},
      {{"1.001,1,0,\xC2\xB1"
        "5V,manual,5,30,21,2130,0213,531"},
       true,
       "line 2: 11 fields, a reading has 12"},
      {{"1.001,1,0,\"\xC2\xB1"
        "5V,manual"},
       true,
       "line 2: field 4 has no closing quote"},
      {{kGoodRow, ""}, true, "line 3: an empty line"},
      {{kGoodRow},
       true,
       "after line 2: the recording ends with no reading of channel 0 in the "
       "high-first table"},
  };
  for (const Case& c : cases) {
    std::string fault = FirstFault(c.lines, c.header);
    EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault << "\nshould begin: " << c.fault;
  }
}

// A recording saved again by a spreadsheet may quote its fields and begin with a mark.
TEST(RecordingFormat, ReadsQuotedFieldsAndAByteOrderMark) {
  csv::Reader reader;
  csv::Row row;
  std::string header = std::string("\xEF\xBB\xBF") + csv::Header();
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
  EXPECT_EQ(row, (csv::Row{1001, 1, {5, 0x30, 0x21, 0x2130, 0x213, 0, 0x200, ByteOrder::kManual}}));
}
