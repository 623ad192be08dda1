// The results store: the digest against published vectors, the URLs it takes and refuses,
// and a test record through a real database and back: stored whole, once however often it
// is stored, its label and words never read as SQL, and a store of the first schema moved
// forward. On a SQLite file always; on a PostgreSQL server too where KESTRAWL_TEST_POSTGRESQL
// names one (tests/store/postgresql.sh starts one and runs this).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/store/results.hpp"
#include "store/digest.hpp"
#include "store/from_findings.hpp"
#include "store/schema.hpp"
#include "store/url.hpp"
#include "tests/temp_dir.hpp"

namespace {

TEST(Digest, PublishedVectors) {
  struct Case {
    std::string text;
    const char* hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // 56 bytes: the length no longer fits the first block's padding.
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    store::Digest whole, pieces;
    whole.Add(c.text.data(), c.text.size());
    for (std::size_t at = 0; at < c.text.size(); at += 63)
      pieces.Add(c.text.data() + at, std::min<std::size_t>(63, c.text.size() - at));
    EXPECT_EQ(whole.Hex(), c.hex) << c.text.size() << " bytes";
    EXPECT_EQ(pieces.Hex(), c.hex) << c.text.size() << " bytes in pieces";
  }
}

TEST(Url, KindsAndRefusals) {
  struct Case {
    const char* url;
    bool taken;
    store::Kind kind;
    const char* target;
  };
  const Case cases[] = {
      {"sqlite:/var/lib/results.db", true, store::Kind::kSqlite, "/var/lib/results.db"},
      {"results.db", true, store::Kind::kSqlite, "results.db"},
      {"postgresql://line-db/results", true, store::Kind::kPostgresql,
       "postgresql://line-db/results"},
      {"postgres://tester@line-db/results", true, store::Kind::kPostgresql,
       "postgres://tester@line-db/results"},
      {"postgresql://tester:secret@line-db/results", false, {}, ""},
      {"postgresql://line-db/results?password=secret", false, {}, ""},
      {"mysql://line-db/results", false, {}, ""},
      {"sqlite:", false, {}, ""},
      {"", false, {}, ""},
  };
  for (const Case& c : cases) {
    store::Where where;
    std::string why;
    ASSERT_EQ(store::Parse(c.url, where, why), c.taken) << c.url << ": " << why;
    if (!c.taken) {
      EXPECT_FALSE(why.empty()) << c.url;
      EXPECT_EQ(why.find("secret"), std::string::npos) << why;
      continue;
    }
    EXPECT_EQ(where.kind, c.kind) << c.url;
    EXPECT_EQ(where.target, c.target) << c.url;
  }
}

store::TestRecord Record(const std::string& run, const std::string& label) {
  store::TestRecord r;
  r.run = run;
  r.label = label;
  r.base = 0x300;
  r.station = "station 3";
  r.started = 1798000000123;
  r.ended = 1798000060456;
  r.version = "0.1.0";
  r.usualNoise = 8;
  r.limits = {{0, 8, false, 0, 0}, {12, 4, true, -0.25, 0.25}};
  r.answerClass = "fault";
  r.status = 3;
  r.byteOrder = "manual";
  r.answer = "card " + label + " at 300: channel 12 noisy";
  r.why = "noisy 12";
  r.cycles = 60;
  r.readings = 5760;
  r.recordingName = "card's \"run\".csv";
  r.recordingDigest = std::string(64, 'a');
  store::FindingRecord g;
  g.kind = "noisy";
  g.table = "manual";
  g.channels = {12, 13};
  g.cyclesHeld = 60, g.firstCycle = 1, g.lastCycle = 60;
  g.firstTime = r.started;
  g.figures = {{12, "noise_counts", 11}, {13, "noise_counts", 0.1 + 0.2}};
  g.words = "  12, 13: noisy'); DROP TABLE runs; --";
  // A note: said, but no fault, and stored as one.
  store::FindingRecord note;
  note.kind = "unmoved_line";
  note.note = true;
  note.table = "manual";
  note.line = 9, note.lineReads = 0;
  note.cyclesHeld = 60, note.firstCycle = 1, note.lastCycle = 60;
  note.words = "line 9 never moved";
  r.findings = {g, note};
  r.channels = {{12, 2, 60, -0.125, 0.5, 0.0625, 11, 59, 0}, {12, 3, 1, 1, 1, 1, 0, 0, 1}};
  return r;
}

// The stores this run tests: a SQLite file of the test's own, and the server, if named.
class Stores : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "sqlite") {
      ASSERT_TRUE(dir_.Make("store"));
      url_ = "sqlite:" + dir_.File("results.db");
      return;
    }
    url_ = std::getenv("KESTRAWL_TEST_POSTGRESQL");
  }
  std::unique_ptr<results::Connection> Open() {
    std::string why;
    auto c = results::Open(url_, why);
    EXPECT_NE(c, nullptr) << why;
    return c;
  }
  // A run of its own for each test, so that a server's store shared by the cases holds
  // each apart.
  std::string Run(const char* name) {
    return std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
           name;
  }
  test_dir::TempDir dir_;
  std::string url_;
};

TEST_P(Stores, RecordBackWholeOnceWithQuotesAndControls) {
  auto c = Open();
  ASSERT_NE(c, nullptr);
  // Quotes of both kinds, a statement's end, a comment, controls and a UTF-8 character.
  const std::string label = "O'Neil \"SN\"; --\t\x01\x1f\x7f end \xc2\xb5";
  store::TestRecord r = Record(Run("quotes"), label);
  std::string why;
  ASSERT_EQ(results::Store(*c, r, nullptr, why), results::Stored::kStored) << why;
  ASSERT_EQ(results::Store(*c, r, nullptr, why), results::Stored::kAlready) << why;
  std::vector<store::TestRecord> back;
  results::Filter filter;
  filter.label = label;
  ASSERT_TRUE(results::Load(*c, filter, back, why)) << why;
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0], r);
  filter.label = "O'Neil";  // a part of it matches nothing
  ASSERT_TRUE(results::Load(*c, filter, back, why)) << why;
  EXPECT_TRUE(back.empty());
}

TEST_P(Stores, FiltersChooseTests) {
  auto c = Open();
  ASSERT_NE(c, nullptr);
  std::string why;
  const std::string card = Run("card");
  for (int i = 0; i < 3; ++i) {
    store::TestRecord r = Record(Run(std::to_string(i).c_str()), card);
    r.started += static_cast<std::uint64_t>(i) * 86400000;
    r.station = i == 2 ? "station 1" : "station 3";
    r.answerClass = i == 1 ? "pass" : "fault";
    ASSERT_EQ(results::Store(*c, r, nullptr, why), results::Stored::kStored) << why;
  }
  struct Case {
    results::Filter filter;
    std::size_t tests;
  };
  const std::uint64_t day1 = 1798000000123 + 86400000;
  const Case cases[] = {
      {{card, "", "", 0, 0}, 3},      {{card, "station 1", "", 0, 0}, 1},
      {{card, "", "fault", 0, 0}, 2}, {{card, "", "", day1, 0}, 2},
      {{card, "", "", 0, day1}, 1},   {{card, "station 3", "fault", day1, 0}, 0},
  };
  for (const Case& k : cases) {
    std::vector<store::TestRecord> back;
    ASSERT_TRUE(results::Load(*c, k.filter, back, why)) << why;
    EXPECT_EQ(back.size(), k.tests) << k.filter.station << " " << k.filter.answerClass << " "
                                    << k.filter.since << " " << k.filter.until;
  }
}

// A stored test ranks as the page ranks its recording: by its class, the verdict's names for
// them all, then by its faults, which notes and consequences are not.
TEST(Rank, ClassesFindingsAndNotes) {
  struct Case {
    const char* answerClass;
    bool note, consequence;
    page::Standing standing;
    int faults, channels;
  };
  const Case cases[] = {
      {"pass", false, false, page::Standing::kPass, 1, 2},
      {"no_fault_found", true, false, page::Standing::kNoFaultFound, 0, 2},
      {"setting", false, true, page::Standing::kSetting, 0, 0},
      {"undecided", false, false, page::Standing::kUndecided, 1, 2},
      {"fault", false, false, page::Standing::kFault, 1, 2},
      {"unread", false, false, page::Standing::kUnread, 1, 2},
      {"sound", false, false, page::Standing::kFault, 1, 2},  // no class of this program's
  };
  for (const Case& k : cases) {
    store::TestRecord r;
    r.answerClass = k.answerClass;
    store::FindingRecord g;
    g.channels = {3, 40};
    g.note = k.note, g.consequence = k.consequence;
    r.findings = {g};
    page::Rank rank = store::RankOf(r);
    EXPECT_EQ(rank.standing, k.standing) << k.answerClass;
    EXPECT_EQ(rank.faults, k.faults) << k.answerClass;
    EXPECT_EQ(rank.channels, k.channels) << k.answerClass;
    EXPECT_EQ(store::IsAnswerClass(k.answerClass), std::string(k.answerClass) != "sound");
  }
}

// The server only where one is named: tests/store/postgresql.sh starts one and runs these.
std::vector<std::string> StoresHere() {
  std::vector<std::string> stores{"sqlite"};
  if (std::getenv("KESTRAWL_TEST_POSTGRESQL") != nullptr) stores.push_back("postgresql");
  return stores;
}

INSTANTIATE_TEST_SUITE_P(Both, Stores, ::testing::ValuesIn(StoresHere()),
                         [](const auto& info) { return info.param; });

// A store of the first version, with a test in it, as the first program left it: moved
// forward, the test kept, and a test with readings stored beside it.
TEST(Schema, FirstVersionMovedForward) {
  test_dir::TempDir dir;
  ASSERT_TRUE(dir.Make("schema"));
  std::string path = dir.File("old.db"), why;
  {
    auto c = results::OpenSqlite(path, why);
    ASSERT_NE(c, nullptr) << why;
    ASSERT_TRUE(c->Begin());
    for (const std::string& step : store::schema::Steps(1, store::schema::Dialect::kSqlite))
      ASSERT_TRUE(c->Run(step, {})) << step << ": " << c->Error();
    ASSERT_TRUE(
        c->Run("INSERT INTO runs (run_id, card_label, base, station, program_version, "
               "noise_limit_counts, answer_class, status, byte_order, answer, why, "
               "cycles, readings, stored_utc) VALUES ('old', 'SN-1', 512, 'st', '0.0.9', "
               "8, 'sound', 0, 'manual', 'sound', '', 10, 960, 'x')",
               {}))
        << c->Error();
    ASSERT_TRUE(c->Run("COMMIT", {}));
  }
  auto c = results::Open("sqlite:" + path, why);
  ASSERT_NE(c, nullptr) << why;
  std::vector<results::Row> rows;
  ASSERT_TRUE(c->Run("SELECT version FROM kestrawl_schema", {}, &rows));
  EXPECT_EQ(rows.at(0).at(0), std::to_string(store::schema::kVersion));
  // Readings of more cycles than one statement takes, and not a whole number of them.
  std::vector<store::CycleReadings> readings(250);
  for (std::size_t i = 0; i < readings.size(); ++i) {
    readings[i].cycle = static_cast<std::uint32_t>(i / 2 + 1);
    readings[i].highFirst = i % 2 == 0;
    readings[i].words[47] = static_cast<std::uint16_t>(0xABC0 + i % 2);
  }
  ASSERT_EQ(results::Store(*c, Record("new", "SN-2"), &readings, why), results::Stored::kStored)
      << why;
  rows.clear();
  ASSERT_TRUE(c->Run("SELECT run_id, readings_stored FROM runs ORDER BY run_id", {}, &rows));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1], "1");  // new
  EXPECT_EQ(rows[1][1], "0");  // old: its readings were never stored
  // The old test's class, "sound", is the pass it was answered; a stored finding has its note.
  std::vector<store::TestRecord> back;
  ASSERT_TRUE(results::Load(*c, results::Filter{"SN-1", "", "pass", 0, 0}, back, why)) << why;
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(store::RankOf(back[0]).standing, page::Standing::kPass);
  rows.clear();
  ASSERT_TRUE(
      c->Run("SELECT hex(words) FROM readings WHERE cycle = 125 ORDER BY high_first", {}, &rows));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0]->substr(rows[0][0]->size() - 4), "ABC1");
  EXPECT_EQ(rows[1][0]->substr(rows[1][0]->size() - 4), "ABC0");
  rows.clear();
  ASSERT_TRUE(c->Run("SELECT count(*) FROM readings", {}, &rows));
  EXPECT_EQ(rows.at(0).at(0), "250");
  // A store a later program made is refused, not rewritten.
  ASSERT_TRUE(c->Run("UPDATE kestrawl_schema SET version = 99", {}));
  c.reset();
  EXPECT_EQ(results::Open("sqlite:" + path, why), nullptr);
  EXPECT_NE(why.find("later program"), std::string::npos) << why;
}

}  // namespace
