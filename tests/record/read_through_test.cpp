// A recording read through from a file as a replay and --append read one: what the reader
// is handed (every byte of a line, NUL included), and what the file was like beside it
// (where its last whole cycle ends, its line ends, a byte-order mark, a last line without
// its end), which --append's refusals are made of.
#include "platform/files/read_through.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "card/reading.hpp"

namespace {

using read_through::Found;

constexpr std::uint64_t kBegan = 1798156800000;  // the run's start, UTC milliseconds

// Cycle `cycle`'s 96 rows as the writer writes them, with CRLF, of the run begun at `began`
// and of the card labelled `label`.
std::string Cycle(std::uint32_t cycle, std::uint64_t began = kBegan, const char* label = "") {
  std::string text;
  for (kestrawl::ByteOrder order : {kestrawl::ByteOrder::kHighFirst, kestrawl::ByteOrder::kManual})
    for (std::uint8_t channel = 0; channel < kestrawl::kChannels; ++channel) {
      csv::Row row;
      // A run's time goes on from row to row, the right table read after the left.
      row.millis = cycle * 1096 + static_cast<unsigned>(order) * kestrawl::kChannels + channel;
      row.time = began + row.millis;
      csv::RunId(began, 4242, 0x3fa91c, row.run);
      std::snprintf(row.label, sizeof row.label, "%s", label);
      row.cycle = cycle;
      kestrawl::Reading& r = row.reading;
      r.channel = channel;
      r.first = static_cast<std::uint8_t>(channel * 5);
      r.second = 0x07;
      r.order = order;
      r.word = kestrawl::Word(r.first, r.second, order);
      r.reading = kestrawl::ReadingOf(r.word);
      r.base = 0x200;
      char line[csv::kLineSize];
      text.append(line, csv::Format(row, line));
    }
  return text;
}

// Constants in one source file are initialized from top to bottom: this one has to stay above
// kTwo, and both above kCases, which copy from them at startup.
const std::string kHeader = csv::Header();
const std::string kTwo = kHeader + Cycle(1) + Cycle(2);  // 193 lines

// The first `count` rows of `rows`.
std::string Rows(const std::string& rows, int count) {
  // The end moves just past one line feed per round, and a count of 0 gives an empty string. The
  // count must not exceed the lines present, since a failed find plus 1 wraps to 0 and starts
  // over.
  std::size_t end = 0;
  for (int i = 0; i < count; ++i) end = rows.find('\n', end) + 1;
  return rows.substr(0, end);
}

std::string WithoutCr(std::string text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

struct Case {
  const char* name;
  std::string text;
  Found found;
  int wholeLines;
  std::uint64_t rows;
  bool crlf, mark, ended;
  const char* error;  // the start of the fault, or "" for none
};

// Puts the text in an anonymous memory file, so the reader works on a real descriptor without
// touching the disk. Rows are checked but not kept, and a limit of 0 means no limit. The checks
// are EXPECT because ASSERT cannot be used in a function that returns a value.
read_through::Outcome ReadText(const std::string& text, std::uint64_t mostRows = 0) {
  int fd = memfd_create("recording", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  // Writing leaves the offset at the end, where the reader would find an empty file.
  lseek(fd, 0, SEEK_SET);
  read_through::Outcome out = read_through::Read(fd, nullptr, nullptr, mostRows);
  close(fd);
  return out;
}

class ReadThrough : public testing::TestWithParam<Case> {};

TEST_P(ReadThrough, SaysWhatTheFileIsLike) {
  const Case& c = GetParam();
  read_through::Outcome out = ReadText(c.text);
  EXPECT_EQ(out.found, c.found);
  EXPECT_EQ(out.wholeLines, c.wholeLines);
  EXPECT_EQ(out.rows, c.rows);
  EXPECT_EQ(out.reader.crlf, c.crlf);
  EXPECT_EQ(out.reader.mark, c.mark);
  EXPECT_EQ(out.reader.ended, c.ended);
  // This tests for a prefix, so a case can pin down the line at fault and leave the rest of the
  // wording free.
  EXPECT_EQ(std::string(out.reader.error).rfind(c.error, 0), 0u) << "error: " << out.reader.error;
}

const Case kCases[] = {
    {"sound", kTwo, Found::kSound, 193, 192, true, false, true, ""},
    {"header_only", kHeader, Found::kFault, 1, 0, true, false, true, "after line 1: "},
    {"empty", "", Found::kFault, 0, 0, true, false, true, "line 1: no header"},
    {"cut_inside_a_row", kTwo.substr(0, kTwo.size() - 20), Found::kFault, 97, 191, false, false,
     false, "line 193: "},
    {"cut_at_a_row_inside_a_cycle", kHeader + Cycle(1) + Rows(Cycle(2), 40), Found::kFault, 97, 136,
     true, false, true, "line 98: cycle 2 (lines 98 to 137, the last)"},
    {"no_line_end_at_the_end", kTwo.substr(0, kTwo.size() - 2), Found::kSound, 97, 192, false,
     false, false, ""},
    {"lf_line_ends", WithoutCr(kTwo), Found::kSound, 193, 192, false, false, true, ""},
    {"byte_order_mark", "\xEF\xBB\xBF" + kTwo, Found::kSound, 193, 192, true, true, true, ""},
    {"garbage_after_the_header", kHeader + "hello, world\r\n", Found::kFault, 1, 0, true, false,
     true, "line 2: "},
    {"nul_and_more_fields",
     kHeader + Cycle(1).insert(Cycle(1).find('\r'), std::string("\0,X,Y", 5)), Found::kFault, 1, 0,
     true, false, true, "line 2: "},
    {"a_line_longer_than_a_row", kHeader + std::string(1000, '1') + "\r\n" + Cycle(1),
     Found::kFault, 1, 0, true, false, true, "line 2: too long for a row"},
};

// The case names become part of the test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, ReadThrough, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(ReadThroughLimit, StopsAtTheMostRowsAskedFor) {
  read_through::Outcome out = ReadText(kTwo, 96);
  EXPECT_EQ(out.found, Found::kTooLong);
  EXPECT_EQ(out.rows, 96u);
  EXPECT_EQ(out.reader.line, 98);
  EXPECT_EQ(ReadText(kTwo, 192).found, Found::kSound);
}

TEST(ReadThroughRows, EveryRowGoesToItsKeeperInOrder) {
  int fd = memfd_create("recording", MFD_CLOEXEC);
  ASSERT_EQ(write(fd, kTwo.data(), kTwo.size()), static_cast<ssize_t>(kTwo.size()));
  lseek(fd, 0, SEEK_SET);
  std::string back;
  read_through::Outcome out = read_through::Read(
      fd,
      [](const csv::Row& row, void* into) {
        // Formatting each parsed row again and comparing with the input shows at once that no row
        // is lost, repeated or reordered and that its fields survive. The header is not handed
        // over, so the comparison adds it back.
        char line[csv::kLineSize];
        static_cast<std::string*>(into)->append(line, csv::Format(row, line));
      },
      &back, 0);
  close(fd);
  EXPECT_EQ(out.found, Found::kSound);
  EXPECT_EQ(kHeader + back, kTwo);
}

// What a read found and every row it handed on, in order, as the writer writes them.
struct Read {
  read_through::Outcome out;
  std::string rows;
};

Read ReadWhole(const std::string& text, bool inPieces, int threads = 0, std::size_t pieceBytes = 0,
               std::uint64_t mostRows = 0) {
  int fd = memfd_create("recording", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  lseek(fd, 0, SEEK_SET);
  Read read;
  auto keep = [](const csv::Row& row, void* into) {
    char line[csv::kLineSize];
    static_cast<std::string*>(into)->append(line, csv::Format(row, line));
  };
  read.out = inPieces
                 ? read_through::ReadInPieces(fd, keep, &read.rows, mostRows, threads, pieceBytes)
                 : read_through::Read(fd, keep, &read.rows, mostRows);
  close(fd);
  return read;
}

// Recordings whose seams a cut may fall on: a cycle, a run's start (a run appended, and one
// numbered on from the last), a card's label that changes and one in quotes (read field by
// field), and faults across rows (a channel twice, a cycle out of turn, a second header),
// within a line (a NUL) and at the end, besides every file of the cases above.
std::vector<std::string> Seams() {
  std::vector<std::string> texts;
  for (const Case& c : kCases) texts.push_back(c.text);
  std::uint64_t later = kBegan + 3600000;
  texts.push_back(kTwo + Cycle(1, later) + Cycle(2, later) + Cycle(3, later));
  texts.push_back(kHeader + Cycle(1, kBegan, "SN-1004") + Cycle(2, kBegan, "SN-1004") +
                  Cycle(3, kBegan, "SN-1005") + Cycle(4, kBegan, "rig \"B\", bay 2"));
  std::string twice = Cycle(2);
  twice.replace(twice.find(",0xA0,0x07,") - 2, 2, ",1");
  texts.push_back(kHeader + Cycle(1) + twice + Cycle(3));
  texts.push_back(kHeader + Cycle(1) + Cycle(3) + Cycle(4));
  texts.push_back(kTwo + Cycle(3).substr(0, 3000) + std::string("\0", 1) + Cycle(3).substr(3000));
  texts.push_back(kTwo + kHeader + Cycle(3));
  texts.push_back(WithoutCr(kTwo + Cycle(3)) + Cycle(4));
  texts.push_back(kTwo + std::string(700, '7') + "\n" + Cycle(3));
  texts.push_back(kTwo + Cycle(3) + Rows(Cycle(4), 95));
  return texts;
}

// Read in pieces on several threads, whatever the cuts, a recording gives what it gives read
// in one: every row in order, the fault and its line, the line ends, the last whole cycle.
TEST(ReadInPieces, GivesWhatAReadInOneGivesOverCutsAtEverySeam) {
  for (const std::string& text : Seams()) {
    Read one = ReadWhole(text, false);
    for (std::size_t pieceBytes : {1, 7, 64, 333, 1000, 4096, 65536}) {
      for (int threads : {2, 3, 5}) {
        Read pieces = ReadWhole(text, true, threads, pieceBytes);
        std::string where = "pieces of " + std::to_string(pieceBytes) + " on " +
                            std::to_string(threads) + " threads, a file of " +
                            std::to_string(text.size()) + " bytes";
        ASSERT_EQ(pieces.rows, one.rows) << where;
        EXPECT_EQ(pieces.out.found, one.out.found) << where;
        EXPECT_STREQ(pieces.out.reader.error, one.out.reader.error) << where;
        EXPECT_EQ(pieces.out.reader.line, one.out.reader.line) << where;
        EXPECT_EQ(pieces.out.wholeLines, one.out.wholeLines) << where;
        EXPECT_EQ(pieces.out.rows, one.out.rows) << where;
        EXPECT_EQ(pieces.out.reader.crlf, one.out.reader.crlf) << where;
        EXPECT_EQ(pieces.out.reader.ended, one.out.reader.ended) << where;
        EXPECT_EQ(pieces.out.reader.mark, one.out.reader.mark) << where;
        EXPECT_EQ(pieces.out.empty, one.out.empty) << where;
      }
    }
  }
}

TEST(ReadInPieces, StopsAtTheMostRowsAskedFor) {
  std::string text = kTwo + Cycle(3) + Cycle(4);
  for (std::uint64_t most : {96u, 200u, 384u}) {
    Read one = ReadWhole(text, false, 0, 0, most);
    Read pieces = ReadWhole(text, true, 3, 500, most);
    EXPECT_EQ(pieces.out.found, one.out.found) << most;
    EXPECT_EQ(pieces.out.rows, one.out.rows) << most;
    EXPECT_EQ(pieces.out.reader.line, one.out.reader.line) << most;
    EXPECT_EQ(pieces.rows, one.rows) << most;
  }
}

TEST(ReadThroughErrors, ADirectoryIsUnreadableWithItsReason) {
  // Opening a directory for reading succeeds and only the read fails, so this reaches the reader's
  // own error path, with errno passed on in the outcome.
  int fd = open("/", O_RDONLY | O_CLOEXEC);
  read_through::Outcome out = read_through::Read(fd, nullptr, nullptr, 0);
  close(fd);
  EXPECT_EQ(out.found, Found::kUnreadable);
  EXPECT_EQ(out.error, EISDIR);
}

}  // namespace
