#include "platform/files/recording_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "messages/escape.hpp"
#include "messages/messages.hpp"
#include "platform/files/read_through.hpp"

namespace recording_reader {

int CannotRead(const char* path, int error) {
  messages::Error("cannot read the recording '%s': %s", escape::Text(path).c_str(),
                  std::strerror(error));
  return 1;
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

int Refuse(const char* path, const read_through::Outcome& out, std::uint64_t mostCycles) {
  if (out.found == read_through::Found::kUnreadable) return CannotRead(path, out.error);
  if (out.found == read_through::Found::kTooLong)
    messages::Error(
        "'%s' is longer than a replay takes: more than %llu cycles by line %d; replay a part "
        "of it, such as its first %llu lines",
        escape::Text(path).c_str(), static_cast<unsigned long long>(mostCycles), out.reader.line,
        static_cast<unsigned long long>(mostCycles * read_through::kCycleRows + 1));
  else if (!out.reader.ended)
    // Cut short (a full disk, a copy stopped): what comes before its last line is sound.
    messages::Error("'%s' is not a recording: %s: the file ends there, inside a row; %s",
                    escape::Text(path).c_str(), out.reader.error, Before(out).c_str());
  else
    messages::Error("'%s' is not a recording: %s", escape::Text(path).c_str(), out.reader.error);
  return 2;
}

int Read(const char* path, void (*take)(const csv::Row& row, void* context), void* context,
         std::uint64_t mostCycles) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CannotRead(path, errno);
  read_through::Outcome out =
      read_through::ReadInPieces(fd, take, context, mostCycles * read_through::kCycleRows);
  close(fd);
  if (out.found != read_through::Found::kSound) return Refuse(path, out, mostCycles);
  return exit_status::kRun;
}

}  // namespace recording_reader
