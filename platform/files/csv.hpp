// The recording's format: one reading a row, as CSV (RFC 4180, UTF-8, CRLF line ends, a
// header row). It owns the columns, the writing of a row into a fixed buffer and the
// reading of a recording back, line by line, with the line number of its first fault.
// No file is touched here: the host's file code hands lines in and takes them out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "card/limits.hpp"
#include "card/reading.hpp"

namespace csv {

constexpr int kChannels = kestrawl::kChannels;
constexpr std::size_t kLineSize = 128;  // room for the longest row and its line end
constexpr std::size_t kErrorSize = 160;

// One reading, as a row holds it: the card's record, and when in the scan it was taken.
struct Row {
  std::uint32_t millis = 0;  // since the scan began
  std::uint32_t cycle = 0;   // the scan cycle, from 1
  kestrawl::Reading reading;
  bool operator==(const Row&) const = default;
};

// The header row, with its line end.
const char* Header();

// Writes `row` into `line` (kLineSize bytes) with its line end; returns its length.
std::size_t Format(const Row& row, char line[kLineSize]);

// The state of reading one recording: which line comes next, and which channels have
// been seen. A fault leaves its line number and reason in `error`.
struct Reader {
  int line = 0;
  bool header = false;
  std::uint64_t seen[kestrawl::kByteOrders] = {};  // by byte order, one bit a channel
  char error[kErrorSize] = "";
};

enum class Parsed { kHeader, kRow, kFault };

// Reads the next line of a recording (its line end, LF or CRLF, may be left on or off).
// The first line must be the header; every later one a row.
Parsed Parse(Reader& reader, const char* text, std::size_t length, Row& row);

// Whether the recording, read to its end, holds every channel of both tables; a fault in
// `error` otherwise.
bool Finish(Reader& reader);

}  // namespace csv
