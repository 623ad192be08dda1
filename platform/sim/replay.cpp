#include "platform/sim/replay.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/csv.hpp"
#include "platform/report.hpp"

namespace replay {

namespace {

int NotARecording(const char* path, const char* fault) {
  report::Error("'%s' is not a recording: %s", path, fault);
  return 2;
}

void Keep(const kestrawl::Reading& r, bool first, card_model::Recording& recording) {
  recording.bytes[r.channel].push_back(static_cast<std::uint16_t>(r.first | r.second << 8));
  if (first) {
    recording.base = r.base;
    recording.range = r.range;
  }
}

}  // namespace

int Load(const char* path, card_model::Recording& recording) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    report::Error("cannot read the recording '%s': %s", path, std::strerror(errno));
    return 1;
  }
  csv::Reader reader;
  char line[csv::kLineSize];
  bool any = false;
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
        Keep(row.reading, !any, recording);
        any = true;
        break;
      case csv::Parsed::kHeader:
        break;
    }
  }
  std::fclose(file);
  if (status == exit_status::kRun && !csv::Finish(reader))
    status = NotARecording(path, reader.error);
  return status;
}

}  // namespace replay
