// A test bench's windows as the tools that make such files write them: a spreadsheet's
// CSV (a byte-order mark, CR LF, quoted fields, a decimal comma in quotes, blank lines at
// the end) and R's write.csv (a quoted header, with or without its column of row names).
// Each file is read as --expect reads it, from a file; a file that is not a list of
// windows is one line naming the line and the fault.
#include "expect/expect.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "messages/exit_status.hpp"
#include "tests/temp_dir.hpp"

namespace {

struct Case {
  const char* name;
  const char* text;
  const char* error;  // nullptr: read, with channel 3's window 0.5 to 1.25 V
};

const Case kCases[] = {
    {"Plain", "channel,min_volts,max_volts\n3,0.5,1.25\n", nullptr},
    {"Spreadsheet",
     "\xEF\xBB\xBF"
     "channel,min_volts,max_volts\r\n3,0.5,1.25\r\n",
     nullptr},
    {"QuotedHeader", "\"channel\",\"min_volts\",\"max_volts\"\n3,0.5,1.25\n", nullptr},
    {"RWithRowNames", "\"\",\"channel\",\"min_volts\",\"max_volts\"\n\"1\",3,0.5,1.25\n", nullptr},
    {"RWithNoise",
     "\"\",\"channel\",\"min_volts\",\"max_volts\",\"max_noise_counts\"\n\"1\",3,0.5,1.25,NA\n",
     "line 2: max_noise_counts 'NA' is not a count (0 to 255)"},
    {"QuotedDecimalComma", "channel,min_volts,max_volts\n3,\"0,5\",\"1,25\"\n", nullptr},
    {"QuotedFields", "channel,min_volts,max_volts\n\"3\",\"0.5\",\"1.25\"\n", nullptr},
    {"BlankLineAtTheEnd", "channel,min_volts,max_volts\n3,0.5,1.25\n\n", nullptr},
    {"BlankLinesAtTheEnd", "channel,min_volts,max_volts\r\n3,0.5,1.25\r\n\r\n\r\n", nullptr},
    {"BlankLineAmongTheWindows", "channel,min_volts,max_volts\n3,0.5,1.25\n\n4,0,1\n",
     "line 3: a blank line among the windows"},
    {"BlankLineAloneAfterTheHeader", "channel,min_volts,max_volts\n\n",
     "line 2: no window after the header"},
    {"BareDecimalComma", "channel,min_volts,max_volts\n3,0,5,1,25\n", "line 2: 5 fields, not 3"},
    {"TwoCommasInQuotes", "channel,min_volts,max_volts\n3,\"0,5,0\",1\n",
     "line 2: min_volts '0,5,0' is not a number of volts"},
    {"UnclosedQuote", "channel,min_volts,max_volts\n3,\"0.5,1.25\n", "line 2: 2 fields, not 3"},
    {"TextAfterAQuote", "channel,min_volts,max_volts\n3,\"0.5\"V,1.25\n",
     "line 2: min_volts '0.5V' is not a number of volts"},
    {"QuotedHeaderWrong", "\"channel\",\"low\",\"high\"\n3,0.5,1.25\n",
     "line 1: the header is '\"channel\",\"low\",\"high\"', not"},
};

class ExpectFile : public ::testing::TestWithParam<Case> {};

TEST_P(ExpectFile, IsReadAsTheToolWroteIt) {
  const Case& c = GetParam();
  test_dir::TempDir dir;
  ASSERT_TRUE(dir.Make("expect"));
  std::string path = dir.File("bench.csv");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs(c.text, f);
  ASSERT_EQ(std::fclose(f), 0);
  kestrawl::verdict::Limits limits;
  ::testing::internal::CaptureStderr();
  int status = expect::Load(path.c_str(), limits);
  std::string said = ::testing::internal::GetCapturedStderr();
  if (c.error == nullptr) {
    EXPECT_EQ(status, exit_status::kRun) << said;
    EXPECT_TRUE(limits.windows[3].set);
    EXPECT_DOUBLE_EQ(limits.windows[3].low, 0.5);
    EXPECT_DOUBLE_EQ(limits.windows[3].high, 1.25);
  } else {
    EXPECT_EQ(status, 2);
    EXPECT_NE(said.find(c.error), std::string::npos) << said;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExpectFile, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
