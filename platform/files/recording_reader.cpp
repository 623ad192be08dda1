#include "platform/files/recording_reader.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/report.hpp"

namespace recording_reader {

namespace {

int NotARecording(const char* path, const char* fault) {
  report::Error("'%s' is not a recording: %s", path, fault);
  return 2;
}

int CannotRead(const char* path, int error) {
  report::Error("cannot read the recording '%s': %s", path, std::strerror(error));
  return 1;
}

}  // namespace

int Read(const char* path, void (*take)(const csv::Row& row, void* context), void* context) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return CannotRead(path, errno);
  csv::Reader reader;
  char line[csv::kLineSize];
  int status = exit_status::kRun;
  while (status == exit_status::kRun && std::fgets(line, sizeof line, file) != nullptr) {
    std::size_t length = std::strlen(line);
    if (length == sizeof line - 1 && line[length - 1] != '\n') {
      reader.line += 1;
      std::snprintf(reader.error, sizeof reader.error, "line %d: too long for a row", reader.line);
      status = NotARecording(path, reader.error);
      break;
    }
    csv::Row row;
    switch (csv::Parse(reader, line, length, row)) {
      case csv::Parsed::kFault:
        status = NotARecording(path, reader.error);
        break;
      case csv::Parsed::kRow:
        take(row, context);
        break;
      case csv::Parsed::kHeader:
        break;
    }
  }
  // A directory opens, and fails only when read.
  if (status == exit_status::kRun && std::ferror(file)) status = CannotRead(path, errno);
  std::fclose(file);
  if (status == exit_status::kRun && !csv::Finish(reader))
    status = NotARecording(path, reader.error);
  return status;
}

}  // namespace recording_reader
