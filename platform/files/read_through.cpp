#include "platform/files/read_through.hpp"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "platform/files.hpp"

namespace read_through {

namespace {

constexpr std::size_t kBlock = 256 * 1024;  // a read's bytes, a few thousand rows

}  // namespace

Pass::Pass(int fd, std::uint64_t mostRows)
    : fd_(fd), mostRows_(mostRows), block_(kBlock + csv::kLineSize) {}

Pass::Pass(int fd, std::uint64_t mostRows, const Outcome& sofar)
    : fd_(fd), mostRows_(mostRows), out_(sofar), block_(kBlock + csv::kLineSize), any_(true) {}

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
    std::size_t room = block_.size() - end_;
    if (limit_ >= 0)
      room = std::min<std::uint64_t>(room, static_cast<std::uint64_t>(limit_) - read_);
    ssize_t n = room == 0 ? 0 : files::Read(fd_, block_.data() + end_, room);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out_.error = errno;
      return End(Found::kUnreadable);
    }
    if (n > 0) any_ = true;
    if (n > 0) read_ += static_cast<std::uint64_t>(n);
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
      if (ended) out_.wholeBytes = taken_;
      return true;
    case csv::Parsed::kBlank:
      return true;
    case csv::Parsed::kRow:
      break;
  }
  if (mostRows_ != 0 && out_.rows == mostRows_) return End(Found::kTooLong);
  out_.rows += 1;
  if (ended && out_.rows % kCycleRows == 0) out_.wholeLines = out_.reader.line;
  if (ended && out_.rows % kCycleRows == 0) out_.wholeBytes = taken_;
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
      taken_ += length;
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
    out_.atEnd = true;
    if (left > 0) {
      at_ = end_;
      taken_ += left;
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

Outcome ReadUpTo(int fd, void (*keep)(const csv::Row&, void*), void* context,
                 std::uint64_t mostRows, std::uint64_t bytes) {
  Pass pass(fd, mostRows);
  pass.Limit(bytes);
  csv::Row row;
  while (pass.Next(row))
    if (keep != nullptr) keep(row, context);
  return pass.outcome();
}

// ---- In pieces ----

namespace {

// A piece's lines, at most one every this many bytes (the shortest row of the older format
// takes some 60); past them the rest is read here.
constexpr std::size_t kLeastLineBytes = 48;
constexpr int kTexts = 4;  // the runs and the labels a piece keeps, each
// Threads past these few would wait: the rows' checks and tallies, taken here in order, are
// about a third of the work.
constexpr int kMostThreads = 6;
// The pieces read ahead of the one taken, past one a thread: a thread done with its piece
// finds a slot free for its next while this thread takes the others in turn.
constexpr int kSpareSlots = 2;
constexpr std::uint64_t kNone = ~std::uint64_t{0};
// Counts of pieces in 32 bits, which the system's futex waits on directly (a wider atomic
// waits on a word shared with others, and each change wakes every thread waiting there).
constexpr std::uint32_t kFreedAll = std::uint32_t{1} << 30;  // the read is over: every slot free
constexpr std::uint64_t kMostPieces = kFreedAll - 1;

// A line of a piece: a row read on its own, or only where it lies, for Parse.
struct Line {
  std::uint64_t time = 0;
  std::uint64_t millis = 0;
  std::uint32_t cycle = 0;
  kestrawl::Reading reading;
  std::uint32_t at = 0;  // its first byte in the piece's bytes
  std::uint32_t length = 0;
  std::uint8_t run = 0;  // in the piece's runs and labels
  std::uint8_t label = 0;
  bool alone = false;  // read by RowAlone
  bool lf = false;
  bool cr = false;
};

// A slot's lines, room for as many as its piece could hold, in zeroed memory that the system
// gives only as the lines are written: a piece of rows fills half of it or less. Zeroed
// memory holds lines, as every field of one is zero or false by default.
struct FreeLines {
  void operator()(Line* lines) const { std::free(lines); }
};
using Lines = std::unique_ptr<Line[], FreeLines>;

// Where a thread leaves a piece's lines for the reader to take: a ring of a few more slots
// than threads, a piece's slot its number's place in the ring, each filled while the pieces
// before it are taken.
struct Slot {
  std::unique_ptr<char[]> bytes;
  Lines lines;
  int count = 0;
  char runs[kTexts][csv::kRunSize];
  int runCount = 0;
  char labels[kTexts][kestrawl::kLabelSize];
  int labelCount = 0;
  std::uint64_t resume = kNone;          // where a read of its own must go on from, if it must
  int error = 0;                         // the system's, where reading the piece failed
  std::atomic<std::uint32_t> filled{0};  // the piece it holds, plus one
  std::atomic<std::uint32_t> freed{0};   // the last piece taken from it, plus one
};

struct Cut {
  int fd;
  std::uint64_t start;  // the first row's line
  std::uint64_t size;
  std::size_t pieceBytes;
  std::uint64_t pieces;
  int threads;
  csv::Reader afterHeader;
  std::unique_ptr<Slot[]> slots;
  std::atomic<bool> stop{false};

  int slotCount;  // the pieces read and not yet taken, at most
  int mostLines;  // a slot's

  Slot& SlotOf(std::uint64_t piece) {
    return slots[static_cast<std::size_t>(piece % static_cast<std::uint64_t>(slotCount))];
  }
};

// Reads [from, from + length) of the file, as far as it goes; the bytes read, and the
// system's error where a read failed.
std::size_t ReadAt(int fd, char* into, std::size_t length, std::uint64_t from, int& error) {
  std::size_t got = 0;
  while (got < length) {
    ssize_t n = files::ReadAt(fd, into + got, length - got, static_cast<off_t>(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

int Keep(char (*texts)[csv::kRunSize], int& count, const char* text) {
  for (int i = count; i-- > 0;)
    if (std::strcmp(texts[i], text) == 0) return i;
  if (count == kTexts) return -1;
  std::memcpy(texts[count], text, csv::kRunSize);
  return count++;
}

int KeepLabel(char (*texts)[kestrawl::kLabelSize], int& count, const char* text) {
  for (int i = count; i-- > 0;)
    if (std::strcmp(texts[i], text) == 0) return i;
  if (count == kTexts) return -1;
  std::memcpy(texts[count], text, kestrawl::kLabelSize);
  return count++;
}

// The lines that begin in piece `piece`, read on their own as far as they can be. A line
// longer than a row, a piece of more lines than a slot holds, or a read that failed leaves
// the rest, from `resume`, to a read of its own.
void Fill(Cut& cut, Slot& slot, std::uint64_t piece, csv::Reader& scratch) {
  std::uint64_t begin = cut.start + piece * cut.pieceBytes;
  std::uint64_t end = std::min<std::uint64_t>(begin + cut.pieceBytes, cut.size);
  std::uint64_t from = piece == 0 ? begin : begin - 1;  // the byte before: a line end or not
  std::size_t want =
      static_cast<std::size_t>(std::min<std::uint64_t>(end + csv::kLineSize + 1, cut.size) - from);
  slot.count = 0;
  slot.runCount = slot.labelCount = 0;
  slot.resume = kNone;
  slot.error = 0;
  std::size_t got = ReadAt(cut.fd, slot.bytes.get(), want, from, slot.error);
  if (slot.error != 0) return;
  const char* bytes = slot.bytes.get();
  std::size_t at = 0;
  if (piece != 0) {
    const void* feed = std::memchr(bytes, '\n', got);
    if (feed == nullptr) {
      if (got < want) slot.resume = from;
      return;  // no line begins here, or a read failed
    }
    at = static_cast<std::size_t>(static_cast<const char*>(feed) - bytes) + 1;
  }
  csv::Row row;
  while (from + at < end) {
    std::size_t left = got - at;
    const void* feed = std::memchr(bytes + at, '\n', std::min(left, csv::kLineSize));
    std::size_t length = 0;
    bool lf = feed != nullptr;
    if (lf)
      length = static_cast<std::size_t>(static_cast<const char*>(feed) - (bytes + at)) + 1;
    else if (from + got == cut.size && left <= csv::kLineSize)
      length = left;  // the file's last line, without its line end
    if (length == 0 || slot.count == cut.mostLines) {
      slot.resume = from + at;
      return;
    }
    Line& line = slot.lines[slot.count++];
    line.at = static_cast<std::uint32_t>(at);
    line.length = static_cast<std::uint32_t>(length);
    line.lf = lf;
    std::size_t bare = length - (lf ? 1 : 0);
    line.cr = bare > 0 && bytes[at + bare - 1] == '\r';
    line.alone = csv::RowAlone(scratch, bytes + at, length, row);
    if (line.alone) {
      int run = Keep(slot.runs, slot.runCount, row.run);
      int label = KeepLabel(slot.labels, slot.labelCount, row.label);
      line.alone = run >= 0 && label >= 0;
      line.run = static_cast<std::uint8_t>(run);
      line.label = static_cast<std::uint8_t>(label);
      line.time = row.time;
      line.millis = row.millis;
      line.cycle = row.cycle;
      line.reading = row.reading;
    }
    at += length;
  }
}

void Work(Cut& cut, int thread) {
  csv::Reader scratch = cut.afterHeader;
  auto threads = static_cast<std::uint64_t>(cut.threads);
  for (auto piece = static_cast<std::uint64_t>(thread); piece < cut.pieces; piece += threads) {
    Slot& slot = cut.SlotOf(piece);
    // The slot's last piece taken.
    for (;;) {
      std::uint32_t freed = slot.freed.load();
      if (cut.stop.load()) return;
      if (freed + static_cast<std::uint64_t>(cut.slotCount) >= piece + 1) break;
      slot.freed.wait(freed);
    }
    Fill(cut, slot, piece, scratch);
    slot.filled.store(static_cast<std::uint32_t>(piece + 1));
    slot.filled.notify_one();
  }
}

// A line that Pass::Line would take: the same bookkeeping, on a row already read. False
// once the read ends.
bool Taken(Outcome& out, csv::Parsed parsed, bool ended, std::uint64_t mostRows, bool& isRow) {
  isRow = false;
  switch (parsed) {
    case csv::Parsed::kFault:
      out.found = Found::kFault;
      return false;
    case csv::Parsed::kHeader:
      if (ended) out.wholeLines = out.reader.line;
      return true;
    case csv::Parsed::kBlank:
      return true;
    case csv::Parsed::kRow:
      break;
  }
  if (mostRows != 0 && out.rows == mostRows) {
    out.found = Found::kTooLong;
    return false;
  }
  out.rows += 1;
  if (ended && out.rows % kCycleRows == 0) out.wholeLines = out.reader.line;
  isRow = true;
  return true;
}

}  // namespace

int Cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

Outcome ReadInPieces(int fd, void (*keep)(const csv::Row&, void*), void* context,
                     std::uint64_t mostRows, int threads, std::size_t pieceBytes) {
  struct stat file {};
  off_t here = files::Seek(fd, 0, SEEK_CUR);
  // One core for this thread, the rest for the pieces.
  if (threads <= 0) threads = Cores() < 2 ? 1 : std::clamp(Cores() - 1, 2, kMostThreads);
  if (threads < 2 || pieceBytes == 0 || here < 0 || files::OpenStat(fd, &file) != 0 ||
      !S_ISREG(file.st_mode))
    return Read(fd, keep, context, mostRows);
  auto size = static_cast<std::uint64_t>(file.st_size);
  // A file of fewer than three pieces is read in one.
  if (size < static_cast<std::uint64_t>(here) + 3 * pieceBytes)
    return Read(fd, keep, context, mostRows);
  // The header, as the first line Read would read.
  char header[csv::kLineSize];
  Outcome out;
  std::size_t got = ReadAt(fd, header, sizeof header, static_cast<std::uint64_t>(here), out.error);
  if (out.error != 0) {
    out.found = Found::kUnreadable;
    return out;
  }
  const void* feed = std::memchr(header, '\n', got);
  csv::Row row;
  if (feed == nullptr) return Read(fd, keep, context, mostRows);
  auto length = static_cast<std::size_t>(static_cast<const char*>(feed) - header) + 1;
  if (csv::Parse(out.reader, header, length, row) != csv::Parsed::kHeader)
    return Read(fd, keep, context, mostRows);
  out.wholeLines = out.reader.line;
  Cut cut;
  cut.fd = fd;
  cut.start = static_cast<std::uint64_t>(here) + length;
  cut.size = size;
  cut.pieceBytes = pieceBytes;
  cut.pieces = cut.start >= size ? 0 : (size - cut.start + pieceBytes - 1) / pieceBytes;
  if (cut.pieces < 3 || cut.pieces > kMostPieces) {
    if (files::Seek(fd, here, SEEK_SET) < 0) {
      out.found = Found::kUnreadable;
      out.error = errno;
      return out;
    }
    return Read(fd, keep, context, mostRows);
  }
  cut.threads =
      static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(threads), cut.pieces));
  cut.afterHeader = out.reader;
  cut.slotCount = cut.threads + kSpareSlots;
  cut.mostLines = static_cast<int>(pieceBytes / kLeastLineBytes + 1);
  cut.slots = std::make_unique<Slot[]>(static_cast<std::size_t>(cut.slotCount));
  for (std::size_t i = 0; i < static_cast<std::size_t>(cut.slotCount); ++i) {
    cut.slots[i].bytes = std::make_unique<char[]>(pieceBytes + csv::kLineSize + 2);
    cut.slots[i].lines.reset(
        static_cast<Line*>(std::calloc(static_cast<std::size_t>(cut.mostLines), sizeof(Line))));
    if (cut.slots[i].lines == nullptr) throw std::bad_alloc();
  }
  // The threads are made with every signal held, which they keep: a signal is this thread's
  // to take, as when the program has no other (the page's file holds its ending signals
  // while it puts the page in place).
  std::vector<std::thread> workers;
  sigset_t all, was;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &was);
  for (int t = 0; t < cut.threads; ++t) workers.emplace_back(Work, std::ref(cut), t);
  pthread_sigmask(SIG_SETMASK, &was, nullptr);

  std::uint64_t resume = kNone;
  bool going = true;
  const Slot* runFrom = nullptr;  // whose run and label `row` holds, and which
  int run = -1, label = -1;
  for (std::uint64_t piece = 0; going && piece < cut.pieces; ++piece) {
    Slot& slot = cut.SlotOf(piece);
    for (std::uint32_t filled = slot.filled.load(); filled != piece + 1;
         filled = slot.filled.load())
      slot.filled.wait(filled);
    runFrom = nullptr;
    if (slot.error != 0) {
      out.found = Found::kUnreadable;
      out.error = slot.error;
      going = false;
    }
    for (int i = 0; going && i < slot.count; ++i) {
      const Line& line = slot.lines[i];
      csv::Parsed parsed;
      if (line.alone) {
        if (runFrom != &slot || run != line.run) {
          std::memcpy(row.run, slot.runs[line.run], csv::kRunSize);
          run = line.run;
        }
        if (runFrom != &slot || label != line.label) {
          std::memcpy(row.label, slot.labels[line.label], kestrawl::kLabelSize);
          label = line.label;
        }
        runFrom = &slot;
        row.time = line.time;
        row.millis = line.millis;
        row.cycle = line.cycle;
        row.reading = line.reading;
        parsed = csv::TakeRow(out.reader, row, line.lf, line.cr);
      } else {
        parsed = csv::Parse(out.reader, slot.bytes.get() + line.at, line.length, row);
        runFrom = nullptr;
      }
      bool isRow = false;
      going = Taken(out, parsed, line.lf, mostRows, isRow);
      if (isRow && keep != nullptr) keep(row, context);
    }
    if (going && slot.resume != kNone) {
      resume = slot.resume;
      going = false;
    }
    // More than one thread may wait on a slot, each for a later piece of its own.
    slot.freed.store(static_cast<std::uint32_t>(piece + 1));
    slot.freed.notify_all();
  }
  cut.stop.store(true);
  for (std::size_t i = 0; i < static_cast<std::size_t>(cut.slotCount); ++i) {
    cut.slots[i].freed.store(kFreedAll);
    cut.slots[i].freed.notify_all();
  }
  for (std::thread& worker : workers) worker.join();
  if (resume != kNone) {
    // The rest by a read of its own, from the line the pieces could not take.
    if (files::Seek(fd, static_cast<off_t>(resume), SEEK_SET) < 0) {
      out.found = Found::kUnreadable;
      out.error = errno;
      return out;
    }
    Pass pass(fd, mostRows, out);
    while (pass.Next(row))
      if (keep != nullptr) keep(row, context);
    return pass.outcome();
  }
  if (out.found == Found::kSound && !csv::Finish(out.reader)) out.found = Found::kFault;
  return out;
}

}  // namespace read_through
