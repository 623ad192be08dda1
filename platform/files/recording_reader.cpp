#include "platform/files/recording_reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "messages/escape.hpp"
#include "messages/messages.hpp"
#include "platform/files.hpp"
#include "platform/files/read_through.hpp"

namespace recording_reader {

namespace {

Refusal Refused(int status, const char* format, ...) __attribute__((format(printf, 2, 3)));
Refusal Refused(int status, const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  int length = std::vsnprintf(nullptr, 0, format, again);
  va_end(again);
  Refusal refusal{status, std::string(length > 0 ? static_cast<std::size_t>(length) : 0, '\0')};
  if (length > 0) std::vsnprintf(refusal.line.data(), refusal.line.size() + 1, format, args);
  va_end(args);
  return refusal;
}

Refusal Unreadable(const char* path, int error) {
  return Refused(1, "cannot read the recording '%s': %s", escape::Text(path).c_str(),
                 std::strerror(error));
}

// What comes before a last line cut short: "the 2 whole cycles before it are a recording:
// keep them (head -n 193)".
std::string Before(const read_through::Outcome& out) {
  int cycles = (out.wholeLines - 1) / read_through::kCycleRows;
  if (cycles == 0) return "no whole cycle comes before it: record again";
  std::string keep = "(head -n " + std::to_string(out.wholeLines) + ")";
  if (cycles == 1) return "the 1 whole cycle before it is a recording: keep it " + keep;
  return "the " + std::to_string(cycles) + " whole cycles before it are a recording: keep them " +
         keep;
}

Refusal NotARecording(const char* path, const read_through::Outcome& out,
                      std::uint64_t mostCycles) {
  if (out.found == read_through::Found::kUnreadable) return Unreadable(path, out.error);
  if (out.found == read_through::Found::kTooLong)
    return Refused(
        2,
        "'%s' is longer than a replay takes: more than %llu cycles by line %d; replay a part "
        "of it, such as its first %llu lines",
        escape::Text(path).c_str(), static_cast<unsigned long long>(mostCycles), out.reader.line,
        static_cast<unsigned long long>(mostCycles * read_through::kCycleRows + 1));
  if (!out.reader.ended)
    // Cut short (a full disk, a copy stopped): what comes before its last line is sound.
    return Refused(2, "'%s' is not a recording: %s: the file ends there, inside a row; %s",
                   escape::Text(path).c_str(), out.reader.error, Before(out).c_str());
  return Refused(2, "'%s' is not a recording: %s", escape::Text(path).c_str(), out.reader.error);
}

}  // namespace

int Report(const Refusal& refusal) {
  if (!refusal.line.empty()) messages::Error("%s", refusal.line.c_str());
  return refusal.status;
}

int CannotRead(const char* path, int error) {
  return Report(Unreadable(path, error));
}

int Refuse(const char* path, const read_through::Outcome& out, std::uint64_t mostCycles) {
  return Report(NotARecording(path, out, mostCycles));
}

namespace {

// A recording a run is still writing: its run holds it locked (flock) while it lasts.
// Looked up in the kernel's table of locks rather than tried, as a lock of the reader's,
// however short, would turn away a run that came to add to the file meanwhile.
bool BeingWritten(int fd) {
  struct stat st;
  if (files::OpenStat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::FILE* locks = std::fopen("/proc/locks", "re");
  if (locks == nullptr) return false;
  bool held = false;
  char line[256];
  while (!held && std::fgets(line, sizeof line, locks) != nullptr) {
    char kind[16], mode[16];
    unsigned high = 0, low = 0;
    unsigned long inode = 0;
    if (std::sscanf(line, "%*d: %15s %*s %15s %*d %x:%x:%lu", kind, mode, &high, &low, &inode) != 5)
      continue;
    held = std::strcmp(kind, "FLOCK") == 0 && std::strcmp(mode, "WRITE") == 0 &&
           high == major(st.st_dev) && low == minor(st.st_dev) && inode == st.st_ino;
  }
  std::fclose(locks);
  return held;
}

}  // namespace

std::uint64_t WholeCycles(int fd, std::uint64_t mostRows) {
  if (!BeingWritten(fd)) return kWholeFile;
  struct stat st;
  if (files::OpenStat(fd, &st) != 0) return kWholeFile;
  auto size = static_cast<std::uint64_t>(st.st_size);
  read_through::Outcome out = read_through::ReadUpTo(fd, nullptr, nullptr, mostRows, size);
  if (files::Seek(fd, 0, SEEK_SET) != 0) return kWholeFile;
  // What a reader sees of a cycle being written is the start of it: every line of it that
  // has its line end is whole, so only a fault in a last line without one, or a last
  // cycle short of rows, is the cycle under way's. Any other is said.
  bool whole = out.found == read_through::Found::kSound ||
               (out.found == read_through::Found::kFault && out.atEnd);
  return whole ? out.wholeBytes : kWholeFile;
}

Refusal Read(const char* path, void (*take)(const csv::Row& row, void* context), void* context,
             std::uint64_t mostCycles) {
  int fd = files::Open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Unreadable(path, errno);
  std::uint64_t mostRows = mostCycles * read_through::kCycleRows;
  // Of a recording still being written, its whole cycles so far; a file no run holds is
  // read to its end, and one cut short said to be.
  std::uint64_t bytes = WholeCycles(fd, mostRows);
  read_through::Outcome out = bytes != kWholeFile
                                  ? read_through::ReadUpTo(fd, take, context, mostRows, bytes)
                                  : read_through::ReadInPieces(fd, take, context, mostRows);
  files::Close(fd);
  if (out.found != read_through::Found::kSound) return NotARecording(path, out, mostCycles);
  return {};
}

}  // namespace recording_reader
