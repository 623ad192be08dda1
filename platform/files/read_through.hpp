// A recording read through from an open file, as a replay and --append both read one: every
// line handed to the CSV reader with its real length (a NUL byte is a byte like any other,
// not the end of the line), from the first line to the end of the file, and where its last
// whole cycle ends. What the lines were like (their line ends, a byte-order mark, the
// format) is the CSV reader's to say. The host's file code, read through its file calls
// (platform/files.hpp); the format is the reader's.
#pragma once

#include <cstdint>
#include <vector>

#include "recording/csv.hpp"

namespace read_through {

// The most cycles a replay keeps of a recording that cannot be read twice (a pipe): a bound
// on its memory (about 19 MB), and more than a day of recording at a cycle a second or so.
constexpr std::uint64_t kMostCycles = 100000;
constexpr int kCycleRows = 2 * kestrawl::kChannels;

enum class Found {
  kSound,       // a recording, read to its end: the header and whole cycles
  kFault,       // not a recording: reader.error says the line and the fault
  kUnreadable,  // the file could not be read: `error` is the system's reason
  kTooLong,     // more rows than the most asked for, at reader.line
};

struct Outcome {
  Found found = Found::kSound;
  int error = 0;                 // the system's error, for kUnreadable
  int wholeLines = 0;            // the lines up to the end of its last whole cycle (1: the header)
  std::uint64_t wholeBytes = 0;  // the bytes of those lines
  // The pass came to the file's end: a fault it found is in its last line, one without its
  // line end, or in its last cycle, not whole.
  bool atEnd = false;
  std::uint64_t rows = 0;
  bool empty = false;  // nothing at all in the file
  csv::Reader reader;
};

// A file read through under way, a row at a time: the bytes are read in large blocks and
// each line handed to the reader where it lies in the block, so no byte is copied but the
// few of a line that runs past the block's end. Its memory is the block's, whatever the
// file's length.
class Pass {
 public:
  // Reads `fd` from where it stands; `mostRows` (0 for no limit) ends the pass with kTooLong
  // once passed.
  Pass(int fd, std::uint64_t mostRows);
  // The same, going on from `sofar`: what a read of the lines before where `fd` stands found.
  Pass(int fd, std::uint64_t mostRows, const Outcome& sofar);

  // Reads no more than `bytes` of the file from here: what lies past them is not there.
  void Limit(std::uint64_t bytes) { limit_ = static_cast<std::int64_t>(bytes); }

  // The next row, or false once the pass has ended: outcome() then says how.
  bool Next(csv::Row& row);
  const Outcome& outcome() const { return out_; }

 private:
  bool Fill();
  bool Line(const char* text, std::size_t length, bool ended, csv::Row& row, bool& isRow);
  bool End(Found found);

  int fd_;
  std::uint64_t mostRows_;
  Outcome out_;
  std::vector<char> block_;
  std::size_t at_ = 0, end_ = 0;  // the bytes read and not yet taken
  bool any_ = false;              // a byte was read (or had been, before `sofar`)
  bool readAll_ = false;          // the file's end was read
  bool ended_ = false;            // the pass is over
  std::int64_t limit_ = -1;       // the most bytes to read, -1 for all
  std::uint64_t read_ = 0;        // the bytes read
  std::uint64_t taken_ = 0;       // the bytes handed to the reader
};

// Reads `fd` from where it stands to its end. Each row read goes to `keep` (when given)
// with `context`; `mostRows` (0 for no limit) stops the reading with kTooLong once passed.
Outcome Read(int fd, void (*keep)(const csv::Row& row, void* context), void* context,
             std::uint64_t mostRows);

// The same, reading no more than the file's first `bytes`.
Outcome ReadUpTo(int fd, void (*keep)(const csv::Row& row, void* context), void* context,
                 std::uint64_t mostRows, std::uint64_t bytes);

// The cores this process may run on (as taskset sets them), at least one.
int Cores();

// The same as Read, for a regular file, with the work spread over the cores the process may
// run on: the file is cut into pieces of `pieceBytes` at line boundaries (a piece's lines are
// those that begin in it), each piece's lines read into rows on their own (csv::RowAlone) by
// one of `threads` threads (0: one fewer than the cores, two to six) while this one takes
// them in the file's order, so that every check across rows, every row handed to `keep` and
// every fault is the same as Read's; whatever a piece cannot read alone (a line Parse words
// the fault of, a quoted field) is read here in its place. A pipe, a file of fewer than
// three pieces or a single core is read by Read itself. The memory is two pieces a thread,
// whatever the file's length.
constexpr std::size_t kPieceBytes = 128 * 1024;
Outcome ReadInPieces(int fd, void (*keep)(const csv::Row& row, void* context), void* context,
                     std::uint64_t mostRows, int threads = 0, std::size_t pieceBytes = kPieceBytes);

}  // namespace read_through
