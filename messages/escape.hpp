// Text from outside the program (file names, a recording's fields, option values, the
// program's own name) as a message shows it. A control character is written as an escape
// (\n, \t, \x1b, ...), and so is a byte that is not UTF-8, a C1 control in UTF-8 and a
// character that turns or breaks the line as a terminal shows it (\u202e, \u2028), so that
// a message stays one line and cannot drive the terminal it is written to. A text longer
// than its room is shortened in its middle, never inside a character or an escape, so that
// what the message says after it, the reason and the advice, always fits. A backslash is
// left as it is: escaping what is escaped changes nothing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace escape {

// The room of one outside text in a message, "..." included.
constexpr std::size_t kTextRoom = 160;
// The room of a whole message line, the program's name included.
constexpr std::size_t kLineRoom = 400;

// The length of the UTF-8 character at `s` (its first byte a lead byte of two bytes or
// more), and its code point in `code`; 0 when it is not one: a bad or missing continuation,
// an overlong form, a surrogate, or past U+10FFFF. The page's escaping holds text to the
// same test, so that what a message escapes and what the page replaces are the same bytes.
std::size_t CharLength(std::string_view s, char32_t& code);

// `text` as shown, at most `room` bytes (at least 8).
std::string Shown(std::string_view text, std::size_t room);

// An outside text for a message: Shown with kTextRoom; nullptr shows as "".
std::string Text(const char* text);

// A card's label (a serial number, an asset tag) as one is taken: printable UTF-8, which
// a message shows as it is, of 1 to kestrawl::kMostLabel characters. nullptr when it is
// one, else why not.
const char* RefuseLabel(std::string_view text);

}  // namespace escape
