#include "messages/escape.hpp"

#include <cstdint>
#include <vector>

#include "card/limits.hpp"
#include "messages/words.hpp"

namespace escape {

namespace {

constexpr command_line::Words kLabelTooLong =
    command_line::Words{}.Put("longer than ").Decimal(kestrawl::kMostLabel).Put(" characters");

constexpr std::string_view kCut = "...";

// One character of the text, or one byte that is not part of one, as shown.
struct Piece {
  std::size_t start;   // in the shown text
  std::size_t length;  // shown
};

void Hex(std::string& out, unsigned char byte) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0xF];
}

void Control(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\v':
      out += "\\v";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      Hex(out, byte);
  }
}

// Characters that are UTF-8 but steer a line as a terminal shows it: the C1 controls
// (U+009B is CSI to many terminals), the line and paragraph separators and the marks that
// reorder text from right to left.
bool Steers(char32_t code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0x2028 || code == 0x2029 ||
         (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) ||
         code == 0x200E || code == 0x200F || code == 0x061C;
}

void Unicode(std::string& out, char32_t code) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kDigits[code >> shift & 0xF];
}

// The whole text escaped, with where each of its pieces stands.
std::string Escaped(std::string_view text, std::vector<Piece>& pieces) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = out.size();
    auto byte = static_cast<unsigned char>(text[i]);
    char32_t code = 0;
    std::size_t length = byte < 0x80 ? 1 : CharLength(text.substr(i), code);
    if (byte < 0x20 || byte == 0x7F) {
      Control(out, byte);
    } else if (byte < 0x80) {
      out += static_cast<char>(byte);
    } else if (length == 0) {
      Hex(out, byte);
      length = 1;
    } else if (Steers(code)) {
      Unicode(out, code);
    } else {
      out.append(text.substr(i, length));
    }
    i += length;
    pieces.push_back({start, out.size() - start});
  }
  return out;
}

}  // namespace

std::size_t CharLength(std::string_view s, char32_t& code) {
  auto lead = static_cast<unsigned char>(s[0]);
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || s.size() < length) return 0;
  code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) return 0;
    code = code << 6 | (c & 0x3F);
  }
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return length;
}

std::string Shown(std::string_view text, std::size_t room) {
  std::vector<Piece> pieces;
  std::string all = Escaped(text, pieces);
  if (all.size() <= room) return all;
  // As much of the start as of the end, each whole piece or none of it.
  std::size_t half = (room - kCut.size()) / 2;
  std::size_t head = 0;
  for (const Piece& p : pieces) {
    if (p.start + p.length > half) break;
    head = p.start + p.length;
  }
  std::size_t left = room - kCut.size() - head;
  std::size_t tail = all.size();
  for (auto p = pieces.rbegin(); p != pieces.rend() && all.size() - p->start <= left; ++p)
    tail = p->start;
  std::string out = all.substr(0, head);
  out += kCut;
  out += all.substr(tail);
  return out;
}

std::string Text(const char* text) {
  return Shown(text == nullptr ? std::string_view() : std::string_view(text), kTextRoom);
}

const char* RefuseLabel(std::string_view text) {
  if (text.empty()) return "an empty label names no card";
  std::vector<Piece> pieces;
  if (Escaped(text, pieces) != text) return "not printable UTF-8";
  std::size_t characters = 0;
  for (unsigned char c : text) characters += (c & 0xC0) != 0x80;
  if (characters > static_cast<std::size_t>(kestrawl::kMostLabel)) return kLabelTooLong.text;
  return nullptr;
}

}  // namespace escape
