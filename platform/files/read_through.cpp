#include "platform/files/read_through.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files.hpp"

namespace read_through {

namespace {

constexpr std::size_t kBlock = 256 * 1024;  // a read's bytes, a few thousand rows

}  // namespace

Pass::Pass(int fd, std::uint64_t mostRows)
    : fd_(fd), mostRows_(mostRows), block_(kBlock + csv::kLineSize) {}

bool Pass::End(Found found) {
  out_.found = found;
  ended_ = true;
  return false;
}

// More bytes after those not yet taken, moved to the block's start. False on a read that
// failed, which ends the pass.
bool Pass::Fill() {
  std::memmove(block_.data(), block_.data() + at_, end_ - at_);
  end_ -= at_;
  at_ = 0;
  for (;;) {
    ssize_t n = files::Read(fd_, block_.data() + end_, block_.size() - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out_.error = errno;
      return End(Found::kUnreadable);
    }
    if (n > 0) any_ = true;
    if (n == 0) readAll_ = true;
    out_.empty = readAll_ && !any_;
    end_ += static_cast<std::size_t>(n);
    return true;
  }
}

// One whole line (`ended`: with its line end) to the reader; `isRow` says whether it was a
// row. False once the pass ends.
bool Pass::Line(const char* text, std::size_t length, bool ended, csv::Row& row, bool& isRow) {
  isRow = false;
  switch (csv::Parse(out_.reader, text, length, row)) {
    case csv::Parsed::kFault:
      return End(Found::kFault);
    case csv::Parsed::kHeader:
      if (ended) out_.wholeLines = out_.reader.line;
      return true;
    case csv::Parsed::kRow:
      break;
  }
  if (mostRows_ != 0 && out_.rows == mostRows_) return End(Found::kTooLong);
  out_.rows += 1;
  if (ended && out_.rows % kCycleRows == 0) out_.wholeLines = out_.reader.line;
  isRow = true;
  return true;
}

// The bytes split into lines at their line feeds. A line longer than any row is a fault as
// soon as it is, so that a file without a line end (/dev/zero) ends the pass.
bool Pass::Next(csv::Row& row) {
  if (ended_) return false;
  for (;;) {
    std::size_t left = end_ - at_;
    const char* text = block_.data() + at_;
    const void* feed = std::memchr(text, '\n', std::min(left, csv::kLineSize));
    bool isRow = false;
    if (feed != nullptr) {
      auto length = static_cast<std::size_t>(static_cast<const char*>(feed) - text) + 1;
      at_ += length;
      if (!Line(text, length, true, row, isRow)) return false;
      if (isRow) return true;
      continue;
    }
    if (left > csv::kLineSize) {
      out_.reader.line += 1;
      std::snprintf(out_.reader.error, sizeof out_.reader.error, "line %d: too long for a row",
                    out_.reader.line);
      return End(Found::kFault);
    }
    if (!readAll_) {
      if (!Fill()) return false;
      continue;
    }
    if (left > 0) {
      at_ = end_;
      if (!Line(text, left, false, row, isRow)) return false;
      if (isRow) return true;
    }
    ended_ = true;
    if (!csv::Finish(out_.reader)) out_.found = Found::kFault;
    return false;
  }
}

Outcome Read(int fd, void (*keep)(const csv::Row&, void*), void* context, std::uint64_t mostRows) {
  Pass pass(fd, mostRows);
  csv::Row row;
  while (pass.Next(row))
    if (keep != nullptr) keep(row, context);
  return pass.outcome();
}

}  // namespace read_through
