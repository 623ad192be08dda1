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
#include <cstring>
#include <string>

#include "card/reading.hpp"

namespace {

using read_through::Found;

constexpr std::uint64_t kBegan = 1798156800000;  // the run's start, UTC milliseconds

// Cycle `cycle`'s 96 rows as the writer writes them, with CRLF.
std::string Cycle(std::uint32_t cycle) {
  std::string text;
  for (kestrawl::ByteOrder order : {kestrawl::ByteOrder::kHighFirst, kestrawl::ByteOrder::kManual})
    for (std::uint8_t channel = 0; channel < kestrawl::kChannels; ++channel) {
      csv::Row row;
      // A run's time goes on from row to row, the right table read after the left.
      row.millis = cycle * 1096 + static_cast<unsigned>(order) * kestrawl::kChannels + channel;
      row.time = kBegan + row.millis;
      csv::RunId(kBegan, 4242, 0x3fa91c, row.run);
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

const std::string kHeader = csv::Header();
const std::string kTwo = kHeader + Cycle(1) + Cycle(2);  // 193 lines

// The first `count` rows of `rows`.
std::string Rows(const std::string& rows, int count) {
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

read_through::Outcome ReadText(const std::string& text, std::uint64_t mostRows = 0) {
  int fd = memfd_create("recording", MFD_CLOEXEC);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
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
        char line[csv::kLineSize];
        static_cast<std::string*>(into)->append(line, csv::Format(row, line));
      },
      &back, 0);
  close(fd);
  EXPECT_EQ(out.found, Found::kSound);
  EXPECT_EQ(kHeader + back, kTwo);
}

TEST(ReadThroughErrors, ADirectoryIsUnreadableWithItsReason) {
  int fd = open("/", O_RDONLY | O_CLOEXEC);
  read_through::Outcome out = read_through::Read(fd, nullptr, nullptr, 0);
  close(fd);
  EXPECT_EQ(out.found, Found::kUnreadable);
  EXPECT_EQ(out.error, EISDIR);
}

}  // namespace
