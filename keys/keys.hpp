// The key decoder: the bytes a terminal sends, each with the time it arrived, made into the
// console's key codes (console/key_codes.hpp). Pure logic over a small buffer of bytes:
// the host terminal feeds it and takes keys from it, the tests feed it tables.
//
// A key that comes as several bytes is one key code: an escape sequence (ESC [ or ESC O,
// parameter bytes, one final byte), an Alt key (ESC and one byte), a UTF-8 character. The
// bytes of one key come together, within the escape delay of each other; an ESC that
// nothing follows within the delay is ESC, whatever comes later. A character is its code
// page 437 code, as the PC's keyboard gave it; one that set lacks is a special code. A
// Decoder holds the bytes of one terminal; the host terminal's is its (platform/terminal/
// host.hpp).
#pragma once

#include <cstdint>

namespace keys {

constexpr int kNone = -1;
constexpr std::uint64_t kNever = UINT64_MAX;
// How long a key's next byte may take, in nanoseconds. Long enough for a slow line that
// delivers a sequence byte by byte, short enough that ESC does not feel dead.
constexpr std::uint64_t kEscapeDelay = 25'000'000;
// Parameter bytes a sequence may have before it is taken as broken.
constexpr int kMaxParameters = 32;

class Decoder {
 public:
  // Forgets every byte held. With `utf8`, bytes from 0x80 on are UTF-8; otherwise each is a
  // character of its own.
  void Reset(bool utf8);

  // Takes one byte that arrived at `at` (nanoseconds, never going back). False, the byte
  // dropped, when the buffer is full.
  bool Put(unsigned char byte, std::uint64_t at);

  // How many more bytes the buffer can take.
  int Room();

  // The next whole key as the bytes stand at `now`, when no byte has come since the last one
  // put; kNone while the bytes held may still become more of a key (or none are held).
  int Take(std::uint64_t now);

  // When the bytes held make a key even if nothing more comes; kNever when none are held.
  std::uint64_t DecidedAt();

 private:
  static constexpr int kBufferSize = 256;

  struct Byte {
    unsigned char value;
    std::uint64_t at;
  };

  const Byte& At(int i) const;
  void Drop(int n);
  bool Together(int i) const;
  bool MayGrow(std::uint64_t now) const;
  int Consume(int n, int key);
  int Sequence(std::uint64_t now);
  int AfterEsc(std::uint64_t now);
  int Utf8(std::uint64_t now);

  // A ring of the bytes that have come and are not yet part of a key taken.
  Byte held[kBufferSize];
  int first = 0;
  int count = 0;
  bool utf8 = false;
};

}  // namespace keys
