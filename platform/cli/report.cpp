#include "platform/report.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace report {

namespace {

constexpr int kMessageSize = 512;

const char* name = "kestrawl-diag";
char held[kMessageSize];
bool holding = false;

void WriteHeld() {
  if (held[0] == '\0') return;
  std::fprintf(stderr, "%s: %s\n", name, held);
  held[0] = '\0';
}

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
  va_list args;
  va_start(args, format);
  std::vsnprintf(held, sizeof held, format, args);
  va_end(args);
  if (!holding) WriteHeld();
}

void Hold(bool on) {
  holding = on;
  if (!holding) WriteHeld();
}

}  // namespace report
