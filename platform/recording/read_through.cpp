#include "platform/recording/read_through.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace read_through {

namespace {

// A file read through, under way: what was found so far, whom its rows go to, and the
// line being gathered.
struct Pass {
  Outcome out;
  void (*keep)(const csv::Row&, void*);
  void* context;
  std::uint64_t mostRows;
  char line[csv::kLineSize];
  std::size_t used = 0;
  bool tooLong = false;  // the line under way is longer than any row
};

// One whole line (`ended`: with its line end) to the reader. False once the pass ends.
bool Line(Pass& r, bool ended) {
  Outcome& out = r.out;
  if (r.tooLong) {
    out.reader.line += 1;
    std::snprintf(out.reader.error, sizeof out.reader.error, "line %d: too long for a row",
                  out.reader.line);
    out.found = Found::kFault;
    return false;
  }
  csv::Row row;
  switch (csv::Parse(out.reader, r.line, r.used, row)) {
    case csv::Parsed::kFault:
      out.found = Found::kFault;
      return false;
    case csv::Parsed::kHeader:
      if (ended) out.wholeLines = out.reader.line;
      return true;
    case csv::Parsed::kRow:
      break;
  }
  if (r.mostRows != 0 && out.rows == r.mostRows) {
    out.found = Found::kTooLong;
    return false;
  }
  out.rows += 1;
  if (ended && out.rows % kCycleRows == 0) out.wholeLines = out.reader.line;
  if (r.keep != nullptr) r.keep(row, r.context);
  return true;
}

// The bytes read, split into lines at their line feeds. A line longer than any row is a
// fault as soon as it is, so that a file without a line end (/dev/zero) ends the pass.
bool Take(Pass& r, const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (r.used == sizeof r.line) {
      r.tooLong = true;
      return Line(r, false);
    }
    r.line[r.used++] = bytes[i];
    if (bytes[i] != '\n') continue;
    if (!Line(r, true)) return false;
    r.used = 0;
  }
  return true;
}

}  // namespace

Outcome Read(int fd, void (*keep)(const csv::Row&, void*), void* context, std::uint64_t mostRows) {
  Pass r{Outcome{}, keep, context, mostRows, {}, 0, false};
  char bytes[64 * 1024];
  bool any = false;
  for (;;) {
    ssize_t n = read(fd, bytes, sizeof bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      r.out.found = Found::kUnreadable;
      r.out.error = errno;
      return r.out;
    }
    if (n == 0) break;
    any = true;
    if (!Take(r, bytes, static_cast<std::size_t>(n))) return r.out;
  }
  r.out.empty = !any;
  if (r.used > 0 && !Line(r, false)) return r.out;
  if (!csv::Finish(r.out.reader)) r.out.found = Found::kFault;
  return r.out;
}

}  // namespace read_through
