#include "messages/messages.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "messages/escape.hpp"

namespace messages {

namespace {

// The program's name is outside text too (a link may give it any name): shown, and short.
constexpr std::size_t kNameRoom = 64;

std::string name = "kestrawl-diag";
std::string held;  // whole lines, each with its program name and line end
bool holding = false;

std::string Formatted(const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  if (length <= 0) return {};
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace

void SetProgramName(const char* argv0) {
  if (argv0 == nullptr || *argv0 == '\0') return;
  const char* slash = std::strrchr(argv0, '/');
  name = escape::Shown(slash ? slash + 1 : argv0, kNameRoom);
}

const char* ProgramName() {
  return name.c_str();
}

// Whatever a message holds comes out as one line that only shows: the texts from outside
// are shortened where they stand, and this is the last word on anything they missed.
void Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string message = Formatted(format, args);
  va_end(args);
  if (message.empty()) return;
  std::string line = escape::Shown(name + ": " + message, escape::kLineRoom) + "\n";
  if (!holding) {
    std::fputs(line.c_str(), stderr);
    return;
  }
  held += line;
}

void Hold() {
  holding = true;
}

void Release() {
  holding = false;
  if (held.empty()) return;
  std::fputs(held.c_str(), stderr);
  held.clear();
}

}  // namespace messages
