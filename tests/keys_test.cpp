// The key decoder on tables of bytes with their arrival times: which keys they make, and
// when a key is decided.
#include "keys/keys.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/key_codes.hpp"

namespace {

// Replays bytes with made-up arrival times through a keys::Decoder, so the timing rules are
// checked without any waiting. Decode turns one row of the table into the keys it makes, and
// BytesMakeKeys compares them with the keys the row expects. The other tests drive the decoder
// directly, for what a list of keys cannot show: the moment an ESC is settled, the limit on a
// sequence's length and a full buffer. Rows give times in milliseconds, which kMs turns into the
// decoder's nanoseconds.
constexpr std::uint64_t kMs = 1000000;
// Alone, it is the key expected for input that is whole or given up but has no code of its own,
// such as Alt-b or a broken sequence. With a final letter or a code point added it says which key
// came: kSpecial + 'A' is cursor up, kSpecial + 0x20AC the euro sign.
constexpr int kSpecial = console::kSpecialKey;

struct Timed {
  // Unsigned, as the rows hold bytes up to 0xFF, which a signed char could not take in braces
  // without a narrowing error.
  unsigned char byte;
  std::uint64_t ms;  // arrival time
};

struct Case {
  const char* what;
  // Chooses how bytes from 0x80 up are read: e acute (key 0x82) is 0xC3 0xA9 when true, and the
  // single Latin-1 byte 0xE9 when false.
  bool utf8;
  std::vector<Timed> bytes;
  std::vector<int> keys;  // what they make, looked at long after the last byte
};

// Feeds every byte at its time, taking whatever keys are whole just before the next byte
// arrives, then looks once more a second after the last.
std::vector<int> Decode(const Case& c) {
  keys::Decoder decoder;
  decoder.Reset(c.utf8);
  std::vector<int> out;
  auto drain = [&](std::uint64_t now) {
    // Take hands over one key a call, and several may be waiting, as after ESC ESC, so it is asked
    // until it has none.
    for (int key; (key = decoder.Take(now)) != keys::kNone;) out.push_back(key);
  };
  for (const Timed& t : c.bytes) {
    // Must come before Put, at the new byte's own time. With b 26 ms after ESC, this look already
    // takes 27 and b stands alone; at 25 ms it finds nothing yet, and b joins the ESC as one
    // kSpecial.
    drain(t.ms * kMs);
    decoder.Put(t.byte, t.ms * kMs);
  }
  // A row without bytes counts from 0, since back() on an empty vector is undefined.
  drain((c.bytes.empty() ? 0 : c.bytes.back().ms) * kMs + 1000 * kMs);
  return out;
}

// Whatever is cut short makes one kSpecial, and the byte that cut it is decoded afresh: ESC [ 2
// ESC gives kSpecial, then 27. So 0xC3 with 0xA9 100 ms later gives two: the first is given up,
// and the second cannot lead.
const Case kCases[] = {
    {"a letter", false, {{'b', 0}}, {'b'}},
    {"ESC alone", false, {{27, 0}}, {27}},
    {"ESC, then Enter 200 ms later: two keys", false, {{27, 0}, {'\r', 200}}, {27, '\r'}},
    {"ESC, then b 30 ms later", false, {{27, 0}, {'b', 30}}, {27, 'b'}},
    {"ESC, then b just past the delay", false, {{27, 0}, {'b', 26}}, {27, 'b'}},
    {"ESC, then [ A 30 ms later: ESC and two letters",
     false,
     {{27, 0}, {'[', 30}, {'A', 30}},
     {27, '[', 'A'}},
    {"ESC ESC", false, {{27, 0}, {27, 0}}, {27, 27}},
    {"ESC [ A at once: cursor up", false, {{27, 0}, {'[', 0}, {'A', 0}}, {kSpecial + 'A'}},
    {"ESC [ A within a millisecond", false, {{27, 0}, {'[', 1}, {'A', 1}}, {kSpecial + 'A'}},
    {"a sequence split across two reads within the delay",
     false,
     {{27, 0}, {'[', 0}, {'1', 0}, {';', 10}, {'5', 10}, {'C', 20}},
     {kSpecial + 'C'}},
    {"ESC O P: F1", false, {{27, 0}, {'O', 0}, {'P', 0}}, {kSpecial + 'P'}},
    {"Alt-b within the delay", false, {{27, 0}, {'b', 5}}, {kSpecial}},
    {"Alt-b at the very end of the delay", false, {{27, 0}, {'b', 25}}, {kSpecial}},
    {"a sequence broken by ESC keeps the ESC",
     false,
     {{27, 0}, {'[', 0}, {'2', 0}, {27, 0}},
     {kSpecial, 27}},
    {"a sequence broken by a control byte keeps it",
     false,
     {{27, 0}, {'[', 0}, {'\r', 0}},
     {kSpecial, '\r'}},
    {"a sequence whose rest never comes", false, {{27, 0}, {'[', 0}, {'3', 0}}, {kSpecial}},
    {"a sequence whose rest comes too late",
     false,
     {{27, 0}, {'[', 0}, {'A', 100}},
     {kSpecial, 'A'}},
    {"DEL is Backspace", false, {{0x7F, 0}}, {'\b'}},
    {"UTF-8 of one byte", true, {{'b', 0}}, {'b'}},
    {"UTF-8 of two bytes: e acute is its code page 437 code", true, {{0xC3, 0}, {0xA9, 0}}, {0x82}},
    {"n tilde, u umlaut, pound, plus-minus",
     true,
     {{0xC3, 0}, {0xB1, 0}, {0xC3, 0}, {0xBC, 0}, {0xC2, 0}, {0xA3, 0}, {0xC2, 0}, {0xB1, 0}},
     {0xA4, 0x81, 0x9C, 0xF1}},
    {"UTF-8 of three bytes: the euro sign, which code page 437 lacks",
     true,
     {{0xE2, 0}, {0x82, 0}, {0xAC, 0}},
     {kSpecial + 0x20AC}},
    {"UTF-8 of three bytes in code page 437: the integral's top half",
     true,
     {{0xE2, 0}, {0x8C, 0}, {0xA0, 0}},
     {0xF4}},
    {"a CJK character", true, {{0xE4, 0}, {0xB8, 0}, {0xAD, 0}}, {kSpecial + 0x4E2D}},
    {"the pictures of control codes are no characters to type",
     true,
     {{0xE2, 0}, {0x98, 0}, {0xBA, 0}, {0xE2, 0}, {0x8C, 0}, {0x82, 0}},
     {kSpecial + 0x263A, kSpecial + 0x2302}},
    {"a C1 control code", true, {{0xC2, 0}, {0x85, 0}}, {kSpecial + 0x85}},
    {"a character whose bytes come apart", true, {{0xC3, 0}, {0xA9, 100}}, {kSpecial, kSpecial}},
    {"UTF-8 of four bytes",
     true,
     {{0xF0, 0}, {0x9F, 0}, {0x98, 0}, {0x80, 0}},
     {kSpecial + 0x1F600}},
    {"a UTF-8 character broken by a letter keeps the letter",
     true,
     {{0xE2, 0}, {'g', 0}},
     {kSpecial, 'g'}},
    {"a UTF-8 character broken by ESC keeps the ESC", true, {{0xE2, 0}, {27, 0}}, {kSpecial, 27}},
    {"bytes that cannot lead",
     true,
     {{0xFF, 0}, {0xFE, 0}, {0x80, 0}},
     {kSpecial, kSpecial, kSpecial}},
    {"an overlong form", true, {{0xE0, 0}, {0x80, 0}, {0x80, 0}}, {kSpecial}},
    {"high bytes in a single-byte locale are Latin-1",
     false,
     {{0xE9, 0}, {0xB1, 0}, {0xA4, 0}},
     {0x82, 0xF1, kSpecial + 0xA4}},
};

TEST(KeysTest, BytesMakeKeys) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(c), c.keys);
  }
}

TEST(KeysTest, ALoneEscIsDecidedOnceTheDelayHasPassed) {
  keys::Decoder decoder;
  decoder.Reset(false);
  decoder.Put(27, 100 * kMs);
  EXPECT_EQ(decoder.Take(100 * kMs), keys::kNone);
  // The delay is inclusive: exactly at its end the ESC may still start a sequence, so DecidedAt
  // has to lie beyond it.
  EXPECT_EQ(decoder.Take(100 * kMs + keys::kEscapeDelay), keys::kNone);
  EXPECT_GT(decoder.DecidedAt(), 100 * kMs + keys::kEscapeDelay);
  EXPECT_EQ(decoder.Take(decoder.DecidedAt()), 27);
  EXPECT_EQ(decoder.DecidedAt(), keys::kNever);
}

// A stream of parameter bytes ends as a broken sequence after 32 of them, so a terminal
// that keeps sending them cannot keep the decoder waiting.
TEST(KeysTest, ASequenceHasAtMostThirtyTwoParameterBytes) {
  keys::Decoder decoder;
  decoder.Reset(false);
  decoder.Put(27, 0);
  decoder.Put('[', 0);
  for (int i = 0; i < 40; ++i) decoder.Put('5', 0);
  // Every time here is 0, so it is the limit and not the delay that ends the sequence.
  EXPECT_EQ(decoder.Take(0), kSpecial);
  int fives = 0;
  for (int key; (key = decoder.Take(0)) != keys::kNone;) fives += key == '5';
  // The parameters within the limit went into the one kSpecial; the rest come out as typed
  // letters, 40 - 32 = 8 of them.
  EXPECT_EQ(fives, 40 - keys::kMaxParameters);
}

TEST(KeysTest, AFullBufferDropsTheByte) {
  keys::Decoder decoder;
  decoder.Reset(false);
  // Counts the bytes accepted until Put returns false, which is the loop's only way out.
  int taken = 0;
  while (decoder.Put('x', 0)) ++taken;
  EXPECT_EQ(decoder.Room(), 0);
  EXPECT_EQ(decoder.Take(0), 'x');
  EXPECT_EQ(decoder.Room(), 1);
  EXPECT_GT(taken, 15);
}

}  // namespace
