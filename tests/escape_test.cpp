// Outside text as a message shows it: every way a text could drive the terminal or break
// the line comes out escaped, everything else as it was, and a long text keeps its start
// and its end within its room.
#include "messages/escape.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;

struct Case {
  const char* name;
  std::string text;
  std::string shown;
};

class Escaped : public testing::TestWithParam<Case> {};

TEST_P(Escaped, AsAMessageShowsIt) {
  EXPECT_EQ(escape::Shown(GetParam().text, escape::kTextRoom), GetParam().shown);
}

const Case kCases[] = {
    {"plain", "card-1234.csv", "card-1234.csv"},
    {"utf8", "±5V café 測定 🙂", "±5V café 測定 🙂"},
    {"backslash", "C:\\x1b\\n", "C:\\x1b\\n"},
    {"clear_screen", "\x1b[2J", "\\x1b[2J"},
    {"window_title", "\x1b]0;title\a", "\\x1b]0;title\\a"},
    {"line_ends", "1\n2\r\n", "1\\n2\\r\\n"},
    {"named_controls", "\b\t\v\f", "\\b\\t\\v\\f"},
    {"nul_and_others", "a\0b\x01\x1f"s, "a\\x00b\\x01\\x1f"},
    {"delete", "\x7f", "\\x7f"},
    {"c1_csi_in_utf8",
     "\xc2\x9b"
     "2J",
     "\\u009b2J"},
    {"c1_csi_byte",
     "\x9b"
     "2J",
     "\\x9b2J"},
    {"latin1_byte", "caf\xe9.csv", "caf\\xe9.csv"},
    {"lone_continuation", "\x80", "\\x80"},
    {"overlong_slash", "\xc0\xaf", "\\xc0\\xaf"},
    {"overlong_three", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
    {"surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
    {"past_unicode", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
    {"cut_short_at_end", "ab\xe2\x82", "ab\\xe2\\x82"},
    {"bad_continuation", "\xe2(x", "\\xe2(x"},
    {"right_to_left_override", "txt.\xe2\x80\xaegnp", "txt.\\u202egnp"},
    {"line_separator",
     "a\xe2\x80\xa8"
     "b",
     "a\\u2028b"},
    {"isolate", "\xe2\x81\xa6", "\\u2066"},
};

INSTANTIATE_TEST_SUITE_P(Texts, Escaped, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// Whether `s` is whole UTF-8 and holds no byte below 0x20: a line a terminal only shows.
bool OnlyShows(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7f) return false;
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST(Shortened, AHundredThousandCharactersKeepTheirStartAndEnd) {
  std::string name = "/tmp/start-" + std::string(100000, 'a') + "-end.csv";
  std::string shown = escape::Text(name.c_str());
  EXPECT_LE(shown.size(), escape::kTextRoom);
  EXPECT_GE(shown.size(), escape::kTextRoom - 1);
  EXPECT_EQ(shown.rfind("/tmp/start-", 0), 0u) << shown;
  EXPECT_EQ(shown.substr(shown.size() - 8), "-end.csv") << shown;
  EXPECT_NE(shown.find("a...a"), std::string::npos) << shown;
}

TEST(Shortened, AtItsRoomItIsKeptWholeAndOneMoreIsCut) {
  std::string fits(escape::kTextRoom, 'x');
  EXPECT_EQ(escape::Shown(fits, escape::kTextRoom), fits);
  std::string shown = escape::Shown(fits + "y", escape::kTextRoom);
  EXPECT_LE(shown.size(), escape::kTextRoom);
  EXPECT_NE(shown.find("..."), std::string::npos);
  EXPECT_EQ(shown.back(), 'y');
}

// Cut anywhere, a multi-byte character or an escape is kept whole or left out whole: every
// room from the least to the text's own length, over texts of each kind of piece.
TEST(Shortened, NeverInsideACharacterOrAnEscape) {
  const std::string texts[] = {
      std::string(60, 'a') + "\x1b[2J" + std::string(60, 'b'),
      "測定" + std::string(30, '\x1b') +
          "🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂🙂",
      std::string(40, '\xff') + "\xe2\x80\xae" + std::string(40, '\n'),
  };
  for (const std::string& text : texts) {
    std::string all = escape::Shown(text, 1000);
    EXPECT_EQ(escape::Shown(text, all.size()), all);
    for (std::size_t room = 8; room < all.size(); ++room) {
      std::string shown = escape::Shown(text, room);
      SCOPED_TRACE(room);
      EXPECT_LE(shown.size(), room);
      EXPECT_TRUE(OnlyShows(shown)) << shown;
      // An escape cut in two leaves a backslash with less than its digits before the cut.
      std::size_t cut = shown.find("...");
      ASSERT_NE(cut, std::string::npos);
      std::size_t last = shown.rfind('\\', cut);
      if (last != std::string::npos && cut - last < 6) {
        char kind = shown[last + 1];
        std::size_t whole = kind == 'x' ? 4 : kind == 'u' ? 6 : 2;
        EXPECT_GE(cut - last, whole) << shown;
      }
      // Around the cut, the start and the end of the whole text as shown.
      std::string end = shown.substr(cut + 3);
      EXPECT_EQ(all.compare(0, cut, shown, 0, cut), 0) << shown;
      EXPECT_EQ(all.compare(all.size() - end.size(), end.size(), end), 0) << shown;
    }
  }
}

TEST(Shown, ShowingWhatIsShownChangesNothing) {
  for (const Case& c : kCases)
    EXPECT_EQ(escape::Shown(c.shown, escape::kTextRoom), c.shown) << c.name;
  std::string cut = escape::Text(std::string(5000, 'z').c_str());
  EXPECT_EQ(escape::Shown(cut, escape::kTextRoom), cut);
}

TEST(Shown, NoTextShowsAsNothing) {
  EXPECT_EQ(escape::Text(nullptr), "");
  EXPECT_EQ(escape::Text(""), "");
}

}  // namespace
