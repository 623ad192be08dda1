// The recording's reader fed any file, read through as a replay reads one (from a file in
// memory): whatever the bytes, the reader ends with a verdict, a fault is one terminated
// line that names its line, a file taken as sound holds whole cycles of rows that agree
// with themselves, and every row taken, written again, reads back the same. The same lines
// read with every row field by field give the same rows and the same faults, word for word,
// so that the quick path for the writer's rows takes nothing the fields would not.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "card/limits.hpp"
#include "platform/files/read_through.hpp"
#include "recording/csv.hpp"

namespace {

// A bound on the rows kept, so that the limit's path is fuzzed too.
constexpr std::uint64_t kMostRows = 4 * read_through::kCycleRows;

void Require(bool holds) {
  if (!holds) std::abort();
}

// A row written in the format as it is now and read back by a fresh reader.
void ReadsBack(const csv::Row& row) {
  csv::Reader reader;
  csv::Row back;
  const char* header = csv::Header();
  Require(csv::Parse(reader, header, std::strlen(header), back) == csv::Parsed::kHeader);
  char line[csv::kLineSize];
  std::size_t length = csv::Format(row, line);
  Require(length > 2 && length < csv::kLineSize);
  Require(csv::Parse(reader, line, length, back) == csv::Parsed::kRow);
  Require(back == row);
}

void Keep(const csv::Row& row, void* context) {
  const kestrawl::Reading& r = row.reading;
  Require(r.channel < kestrawl::kChannels && r.range < kestrawl::kRangeCount);
  Require(r.base >= kestrawl::kLowestBase && r.base <= kestrawl::kHighestBase);
  Require(row.cycle > 0);
  // A row of the older format has no time of day or run to write again.
  if (row.run[0] != '\0') ReadsBack(row);
  *static_cast<std::uint64_t*>(context) += 1;
}

int File() {
  static int fd = memfd_create("recording", MFD_CLOEXEC);
  Require(fd >= 0);
  return fd;
}

// Every line of the bytes to both ways of reading them, until one ends.
void ReadsAlike(const char* bytes, std::size_t size) {
  csv::Reader quick, fields;
  for (std::size_t at = 0; at < size;) {
    const void* feed = std::memchr(bytes + at, '\n', size - at);
    std::size_t end =
        feed ? static_cast<std::size_t>(static_cast<const char*>(feed) - bytes) + 1 : size;
    csv::Row a, b;
    csv::Parsed one = csv::Parse(quick, bytes + at, end - at, a);
    csv::Parsed other = csv::ParseFieldByField(fields, bytes + at, end - at, b);
    Require(one == other && std::strcmp(quick.error, fields.error) == 0);
    if (one == csv::Parsed::kFault) return;
    if (one == csv::Parsed::kRow) Require(a == b);
    at = end;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ReadsAlike(reinterpret_cast<const char*>(data), size);
  int fd = File();
  Require(ftruncate(fd, 0) == 0);
  Require(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
  Require(lseek(fd, 0, SEEK_SET) == 0);
  std::uint64_t kept = 0;
  read_through::Outcome out = read_through::Read(fd, Keep, &kept, kMostRows);
  Require(kept == out.rows && out.rows <= kMostRows);
  Require(std::memchr(out.reader.error, '\0', sizeof out.reader.error) != nullptr);
  switch (out.found) {
    case read_through::Found::kSound:
      Require(out.reader.error[0] == '\0' && out.rows % read_through::kCycleRows == 0);
      break;
    case read_through::Found::kFault:
      Require(std::strncmp(out.reader.error, "line ", 5) == 0 ||
              std::strncmp(out.reader.error, "after line ", 11) == 0);
      break;
    case read_through::Found::kTooLong:
      Require(out.rows == kMostRows);
      break;
    case read_through::Found::kUnreadable:
      std::abort();
  }
  Require(out.wholeLines <= out.reader.line);
  return 0;
}
