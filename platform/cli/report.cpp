#include "platform/report.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace report {

namespace {

// Longer messages are cut; none of the program's comes near it.
constexpr int kMessageSize = 512;

const char* name = "kestrawl-diag";
std::string held;  // whole lines, each with its program name and line end
bool holding = false;

}  // namespace

void SetProgramName(const char* argv0) {
  if (argv0 == nullptr || *argv0 == '\0') return;
  const char* slash = std::strrchr(argv0, '/');
  name = slash ? slash + 1 : argv0;
}

const char* ProgramName() {
  return name;
}

void Error(const char* format, ...) {
  char message[kMessageSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (message[0] == '\0') return;
  if (!holding) {
    std::fprintf(stderr, "%s: %s\n", name, message);
    return;
  }
  held.append(name).append(": ").append(message).append("\n");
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

}  // namespace report
