#include "keys/keys.hpp"

#include "console/cp437.hpp"
#include "console/key_codes.hpp"

namespace keys {

namespace {

constexpr unsigned char kEsc = console::kEsc;

}  // namespace

const Decoder::Byte& Decoder::At(int i) const {
  return held[(first + i) % kBufferSize];
}

void Decoder::Drop(int n) {
  first = (first + n) % kBufferSize;
  count -= n;
}

// Whether byte i came within the delay of the one before it.
bool Decoder::Together(int i) const {
  return At(i).at - At(i - 1).at <= kEscapeDelay;
}

// Whether more may still come after the last byte held.
bool Decoder::MayGrow(std::uint64_t now) const {
  return now - At(count - 1).at <= kEscapeDelay;
}

// What the first `n` bytes make, once taken.
int Decoder::Consume(int n, int key) {
  Drop(n);
  return key;
}

namespace {

bool Parameter(unsigned char c) {
  return c >= 0x20 && c <= 0x3F;
}

bool Final(unsigned char c) {
  return c >= 0x40 && c <= 0x7E;
}

}  // namespace

// ESC [ or ESC O and what follows. A byte that cannot be part of the sequence ends it and
// is left for the next key, so a broken sequence never swallows an ESC typed after it.
int Decoder::Sequence(std::uint64_t now) {
  for (int i = 2;; ++i) {
    if (i == count) return MayGrow(now) ? kNone : Consume(i, console::kSpecialKey);
    if (!Together(i)) return Consume(i, console::kSpecialKey);
    unsigned char c = At(i).value;
    if (Final(c)) return Consume(i + 1, console::kSpecialKey + c);
    if (!Parameter(c) || i - 2 >= kMaxParameters) return Consume(i, console::kSpecialKey);
  }
}

// ESC alone, ESC ESC (the first is ESC, the second starts anew), an Alt key, or a sequence.
int Decoder::AfterEsc(std::uint64_t now) {
  if (count == 1) return MayGrow(now) ? kNone : Consume(1, kEsc);
  if (!Together(1) || At(1).value == kEsc) return Consume(1, kEsc);
  unsigned char next = At(1).value;
  if (next != '[' && next != 'O') return Consume(2, console::kSpecialKey);
  return Sequence(now);
}

namespace {

// A typed character as the PC would have it: its code page 437 code, or, for a character
// the set lacks, a special code that no entry takes.
int CharacterKey(char32_t ch) {
  int code = cp437::FromUnicode(ch);
  return code >= 0 ? code : console::kSpecialKey + static_cast<int>(ch);
}

// How many bytes follow a UTF-8 lead byte; 0 for a byte that cannot lead.
int ContinuationsOf(unsigned char lead) {
  if (lead < 0xC2 || lead >= 0xF5) return 0;
  return lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
}

}  // namespace

// A UTF-8 character. A malformed one costs one special key, and the byte that broke it
// stays for the next key.
int Decoder::Utf8(std::uint64_t now) {
  constexpr int kLeast[] = {0, 0x80, 0x800, 0x10000};
  unsigned char lead = At(0).value;
  int more = ContinuationsOf(lead);
  if (more == 0) return Consume(1, console::kSpecialKey);
  int code = lead & (0x3F >> more);
  for (int i = 1; i <= more; ++i) {
    if (i == count) return MayGrow(now) ? kNone : Consume(i, console::kSpecialKey);
    unsigned char c = At(i).value;
    if (!Together(i) || c < 0x80 || c > 0xBF) return Consume(i, console::kSpecialKey);
    code = (code << 6) | (c & 0x3F);
  }
  if (code < kLeast[more]) return Consume(more + 1, console::kSpecialKey);
  return Consume(more + 1, CharacterKey(static_cast<char32_t>(code)));
}

void Decoder::Reset(bool utf8Keys) {
  first = 0;
  count = 0;
  utf8 = utf8Keys;
}

bool Decoder::Put(unsigned char byte, std::uint64_t at) {
  if (count == kBufferSize) return false;
  held[(first + count) % kBufferSize] = Byte{byte, at};
  ++count;
  return true;
}

int Decoder::Room() {
  return kBufferSize - count;
}

int Decoder::Take(std::uint64_t now) {
  if (count == 0) return kNone;
  unsigned char c = At(0).value;
  if (c == kEsc) return AfterEsc(now);
  if (c >= 0x80 && utf8) return Utf8(now);
  // The editing key comes as the PC keyboard gives it; 0x7F is what most terminals send
  // for Backspace.
  if (c == 0x7F) return Consume(1, '\b');
  // A single-byte locale's high bytes are taken as Latin-1, the usual such set.
  if (c >= 0x80) return Consume(1, CharacterKey(c));
  return Consume(1, c);
}

std::uint64_t Decoder::DecidedAt() {
  if (count == 0) return kNever;
  return At(count - 1).at + kEscapeDelay + 1;
}

}  // namespace keys
