#include "platform/sim/replay.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/cli/escape.hpp"
#include "platform/files/read_through.hpp"
#include "platform/report.hpp"

namespace replay {

namespace {

struct Keeping {
  card_model::Recording& recording;
  bool any = false;
};

void Keep(const csv::Row& row, void* context) {
  auto& k = *static_cast<Keeping*>(context);
  const kestrawl::Reading& r = row.reading;
  k.recording.bytes[r.channel].push_back(static_cast<std::uint16_t>(r.first | r.second << 8));
  if (!k.any) {
    k.recording.base = r.base;
    k.recording.range = r.range;
  }
  k.any = true;
}

int CannotRead(const char* path, int error) {
  report::Error("cannot read the recording '%s': %s", escape::Text(path).c_str(),
                std::strerror(error));
  return 1;
}

int Refuse(const char* path, const read_through::Outcome& out) {
  if (out.found == read_through::Found::kUnreadable) return CannotRead(path, out.error);
  if (out.found == read_through::Found::kTooLong)
    report::Error(
        "'%s' is longer than a replay takes: more than %llu cycles by line %d; replay a part "
        "of it, such as its first %llu lines",
        escape::Text(path).c_str(), static_cast<unsigned long long>(read_through::kMostCycles),
        out.reader.line,
        static_cast<unsigned long long>(read_through::kMostCycles * read_through::kCycleRows + 1));
  else
    report::Error("'%s' is not a recording: %s", escape::Text(path).c_str(),
                  escape::Text(out.reader.error).c_str());
  return 2;
}

}  // namespace

int Load(const char* path, card_model::Recording& recording) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CannotRead(path, errno);
  Keeping keeping{recording};
  read_through::Outcome out =
      read_through::Read(fd, Keep, &keeping, read_through::kMostCycles * read_through::kCycleRows);
  close(fd);
  if (out.found != read_through::Found::kSound) return Refuse(path, out);
  return exit_status::kRun;
}

}  // namespace replay
