/*
 * Escapes and formats pieces of a page and gathers them in one buffer, which goes to the sink when
 * it is full and more is to come. Everything passes through Put, and the last bytes stay behind
 * until Flush is called, as the destructor does not do it. A failed hand-over is remembered: later
 * output is dropped, and callers may go on writing and ask once at the end.
 */
#include "page/html.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "messages/escape.hpp"

namespace html {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 character at `s` (at most `left` bytes), or 0.
std::size_t SequenceLength(const unsigned char* s, std::size_t left) {
  if (s[0] < 0x80) return 1;
  char32_t code = 0;
  return escape::CharLength(std::string_view(reinterpret_cast<const char*>(s), left), code);
}

const char* Entity(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&quot;";
    case '\'':
      return "&#39;";
    default:
      return nullptr;
  }
}

}  // namespace

void Writer::Put(const char* data, std::size_t length) {
  while (length > 0) {
    // Into an empty buffer, 10000 bytes go as 8192, a flush, then 1808 left waiting.
    if (used_ == kSize) Flush();
    std::size_t n = length < kSize - used_ ? length : kSize - used_;
    std::memcpy(buffer_ + used_, data, n);
    used_ += n;
    data += n;
    length -= n;
  }
}

bool Writer::Flush() {
  if (used_ > 0 && !failed_ && !sink_(buffer_, used_, context_)) failed_ = true;
  // Emptied even after a failure, or Put would find no room and never finish.
  used_ = 0;
  return !failed_;
}

Writer& Writer::Raw(const char* markup) {
  Put(markup, std::strlen(markup));
  return *this;
}

Writer& Writer::Text(const char* text) {
  return Text(text, std::strlen(text));
}

Writer& Writer::Text(const char* text, std::size_t length) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  for (std::size_t i = 0; i < length;) {
    std::size_t n = SequenceLength(s + i, length - i);
    if (n == 0) {
      Put(kReplacement, 3);
      // Moves on by a single byte, so a good character right after a bad byte is still found.
      ++i;
      continue;
    }
    char c = static_cast<char>(s[i]);
    if (n == 1 && Entity(c) != nullptr) {
      Raw(Entity(c));
    } else if (n > 1 || (s[i] >= 0x20 && s[i] != 0x7F) || c == '\n' || c == '\t') {
      Put(text + i, n);
    }
    i += n;
  }
  return *this;
}

Writer& Writer::Number(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 6) decimals = 6;
  if (!std::isfinite(value)) value = 0;
  char text[64];
  int n = std::snprintf(text, sizeof text, "%.*f", decimals, value);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof text) return *this;
  // A value that rounds to nothing is 0, whatever its sign.
  const char* shown = text;
  // "-0.00" is all zeros and points after its sign, 4 of 4 characters, and loses it; "-0.01"
  // matches only 3 and keeps it.
  if (text[0] == '-' && std::strspn(text + 1, "0.") == static_cast<std::size_t>(n - 1)) ++shown;
  return Raw(shown);
}

Writer& Writer::Number(long long value) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld", value);
  return Raw(text);
}

}  // namespace html
