// The page's writer: text from a recording or a command line can never become markup, nor
// make the page something other than UTF-8; numbers are written as a person reads them;
// a sink that fails is noticed.
#include "page/html.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

bool Append(const char* data, std::size_t length, void* context) {
  static_cast<std::string*>(context)->append(data, length);
  return true;
}

bool Refuse(const char*, std::size_t, void*) {
  return false;
}

std::string Escaped(const std::string& text) {
  std::string page;
  html::Writer out(Append, &page);
  out.Text(text.data(), text.size());
  out.Flush();
  return page;
}

struct Case {
  const char* name;
  std::string text;
  std::string written;
};

class Text : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(Text, IsWrittenAsText) {
  EXPECT_EQ(Escaped(GetParam().text), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Text,
    ::testing::Values(Case{"plain", "card-1234.csv", "card-1234.csv"},
                      Case{"markup", "<script>alert(1)</script>",
                           "&lt;script&gt;alert(1)&lt;/script&gt;"},
                      Case{"attribute", "a\"b' onload='x", "a&quot;b&#39; onload=&#39;x"},
                      Case{"entity", "&amp; &", "&amp;amp; &amp;"},
                      Case{"utf8_kept",
                           "\xC2\xB1"
                           "5V \xE2\x82\xAC \xF0\x9F\x93\x88",
                           "\xC2\xB1"
                           "5V \xE2\x82\xAC \xF0\x9F\x93\x88"},
                      Case{"latin1_replaced", "caf\xE9.csv", "caf\xEF\xBF\xBD.csv"},
                      Case{"cut_sequence", "\xE2\x82", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      Case{"overlong_slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      Case{"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                      Case{"controls_dropped", std::string("a\0b\x1B[31mc\x7F", 10), "ab[31mc"},
                      Case{"line_ends_kept", "one\ntwo\tthree", "one\ntwo\tthree"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(Numbers, AreWrittenWithTheirDecimalsAndNoNegativeZero) {
  std::string page;
  html::Writer out(Append, &page);
  out.Number(4.99755859375, 4).Raw(" ").Number(-0.00001, 3).Raw(" ").Number(-5.0, 0);
  out.Raw(" ").Number(2.5, 9).Raw(" ").Number(-12LL).Raw(" ").Number(0.0 / 0.0, 1);
  out.Flush();
  EXPECT_EQ(page, "4.9976 0.000 -5 2.500000 -12 0.0");
}

TEST(Writer, HandsOnAPageLongerThanItsBufferWhole) {
  std::string page, expected;
  html::Writer out(Append, &page);
  for (int i = 0; i < 5000; ++i) {
    out.Raw("<p>").Number(static_cast<long long>(i)).Raw("</p>");
    expected += "<p>" + std::to_string(i) + "</p>";
  }
  EXPECT_TRUE(out.Flush());
  EXPECT_EQ(page, expected);
}

TEST(Writer, SaysWhenTheSinkFailed) {
  html::Writer out(Refuse, nullptr);
  out.Raw("<p>");
  EXPECT_FALSE(out.Failed());  // nothing handed on yet
  EXPECT_FALSE(out.Flush());
  EXPECT_TRUE(out.Failed());
}
