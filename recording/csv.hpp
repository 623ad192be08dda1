// The recording's format: one reading a row, as CSV (RFC 4180, UTF-8, CRLF line ends, a
// header row). It owns the columns of the three formats a recording may be in (the older
// one, without time of day, run or volts, and the one written before the card's label, both
// still read, with an empty label, and the one written now), the
// writing of a row into a fixed buffer, and the reading of a recording back, line by line,
// with the line number of its first fault. No file is touched here: the host's file code
// hands lines in and takes them out, and hands in the time of day and the process.
//
// What the reader's callers hold to, and its checks across rows may build on: Parse takes one
// line (its end on or off) and gives back kHeader, kRow with the row filled in, or kFault with
// "line N: ..." in reader.error (Finish likewise, for the file's end). A row the writer wrote
// is read by a quick path in csv.cpp that checks it on its text as it stands; any other line
// is read field by field, which words every fault. Checks across rows (InCycle's, and any
// added) run on the row either path made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "card/limits.hpp"
#include "card/reading.hpp"
#include "recording/run_checks.hpp"

namespace csv {

constexpr int kChannels = kestrawl::kChannels;
constexpr std::size_t kLineSize = 512;                  // room for the longest row and its line end
constexpr std::size_t kErrorSize = 320;                 // room for the wrong header's whole message
constexpr std::size_t kRunSize = run_checks::kRunSize;  // a run's identifier and its terminator
constexpr std::size_t kNameSize = 24;                   // room for a range's name in UTF-8
constexpr std::size_t kTimeSize = 32;  // room for a time of day as the recording writes it

// The versions of the format a recording may be in: the older one (twelve columns, from
// `seconds` to `base`), the one before the label (sixteen, from `time_utc` to `clipped`)
// and the one written now, the card's label at the end.
enum class Version { kUnknown, kOlder, kUnlabelled, kCurrent };

// One reading, as a row holds it: the card's record, when in the scan it was taken, and
// in which run at what time of day.
struct Row {
  std::uint64_t time = 0;    // UTC, in milliseconds since 1970 (0 in the older format)
  char run[kRunSize] = "";   // the run's identifier ("" in the older format)
  std::uint64_t millis = 0;  // since the scan began
  std::uint32_t cycle = 0;   // the scan cycle, from 1
  kestrawl::Reading reading;
  char label[kestrawl::kLabelSize] = "";  // the card's, "" for none and before the format had it
  bool operator==(const Row&) const = default;
};

// The name of range `code` in UTF-8, as the recording writes it ("" for a code the card's
// table does not hold).
void RangeName(std::uint8_t code, char name[kNameSize]);

// A time of day (UTC, milliseconds since 1970) as the recording writes it, ISO 8601 with
// milliseconds: 2026-12-24T20:51:03.512Z.
void TimeText(std::uint64_t millis, char text[kTimeSize]);

// A text field as RFC 4180 has it, each character handed to `put`: in double quotes, its
// quotes doubled, where it holds a comma, a quote or a line end.
template <typename Put>
void QuoteField(const char* text, Put put) {
  bool quoted = std::strpbrk(text, ",\"\r\n") != nullptr;
  if (quoted) put('"');
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '"') put('"');
    put(*c);
  }
  if (quoted) put('"');
}

// The header row of a version, with its line end; the one written now by default.
const char* Header(Version version = Version::kCurrent);

// A run's identifier from the time it began (UTC, milliseconds since 1970), the process
// that runs it and 24 random bits: the same in every row of the run, and different for
// every run, also where a clock that repeats meets a process id that repeats (a container
// started afresh).
void RunId(std::uint64_t began, long process, std::uint32_t random, char run[kRunSize]);

// Writes `row` into `line` (kLineSize bytes) in the format written now, with its line end;
// returns its length.
std::size_t Format(const Row& row, char line[kLineSize]);

// The state of reading one recording: which line comes next, what the lines so far were
// like, and the cycle under way. A fault leaves its line number and reason in `error`, with
// what it quotes of the file escaped and shortened (escape::Text): a message shows it whole.
struct Reader {
  int line = 0;
  bool header = false;
  Version version = Version::kUnknown;
  bool mark = false;  // the first line began with a byte-order mark
  bool crlf = true;   // every line so far ended in CR LF
  bool ended = true;  // the last line read ended in a line end
  int cycleLine = 0;  // the first line of the cycle under way, 0 before the first row
  Row cycle;          // the first row of that cycle
  std::uint64_t seen[kestrawl::kByteOrders] = {};  // its channels read, by byte order
  std::size_t runLength = 0;                       // the length of that row's run
  char minute[17] = {};            // the last row's time to its minute (2026-12-24T20:51:),
  std::uint64_t minuteMillis = 0;  // which the next rows mostly share, and its start
  run_checks::State runs;          // the run under way
  int blankLine = 0;               // an empty line after the rows, which only the end may follow
  char error[kErrorSize] = "";
};

// kBlank: an empty line, which may end a recording (a spreadsheet or an editor leaves one)
// and nothing else may follow.
enum class Parsed { kHeader, kRow, kBlank, kFault };

// Reads the next line of a recording (its line end, LF or CRLF, may be left on or off).
// The first line must be one of the headers; every later one a row of that format, each
// cycle's 96 readings together, every channel once in each table.
Parsed Parse(Reader& reader, const char* text, std::size_t length, Row& row);

// The same as Parse, with every row read field by field, as a line the writer did not write
// is: what the quick path for the writer's rows is held to, by the fuzz target and the tests.
Parsed ParseFieldByField(Reader& reader, const char* text, std::size_t length, Row& row);

// For a reader that reads a recording's rows in pieces at once, each line of a piece first
// on its own and then taken in the file's order: RowAlone reads a row's line (its line end
// on or off) as Parse reads it but with no check across rows, on a reader of the piece's own
// (`scratch`, which has read the header, and keeps what the quick path looks back on); false
// for a line Parse would refuse or not read as a row, which is then Parse's to read in its
// place. TakeRow takes a row RowAlone read, at its place in the file, on the reader of the
// whole file: the line counted, its line end noted (`lf`, and `cr` before it) and the checks
// across rows made, as Parse does.
bool RowAlone(Reader& scratch, const char* text, std::size_t length, Row& row);
Parsed TakeRow(Reader& reader, const Row& row, bool lf, bool cr);

// Whether the recording, read to its end, has a header and ends with a whole cycle; a
// fault in `error` otherwise.
bool Finish(Reader& reader);

// Why a recording read through to its end may not be added to, or nullptr when it may: a
// run adds rows in the format written now and in CRLF line ends only, so a file in the
// older format, with a byte-order mark, with other line ends, without one at its end or
// with an empty line at its end is refused.
const char* RefuseToAppend(const Reader& reader);

}  // namespace csv
