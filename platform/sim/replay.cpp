#include "platform/sim/replay.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "card/limits.hpp"
#include "platform/ending.hpp"
#include "platform/files.hpp"
#include "platform/files/read_through.hpp"
#include "platform/files/recording_reader.hpp"

namespace replay {

namespace {

constexpr int kChannels = kestrawl::kChannels;
constexpr int kTables = kestrawl::kByteOrders;  // a cycle reads each channel once a table

struct Replay {
  const char* path = nullptr;
  int fd = -1;
  bool again = false;  // the file can be read again from its start
  std::unique_ptr<read_through::Pass> pass;
  // The cycle under way: each channel's bytes in the file's order, and how many were given.
  std::uint16_t bytes[kChannels][kTables] = {};
  int count[kChannels] = {};
  int given[kChannels] = {};
  // A file that cannot be read again: every cycle's bytes, by channel, once it has ended.
  std::vector<std::uint16_t> kept[kChannels];
  bool fromKept = false;
  std::size_t keptAt[kChannels] = {};
  Start start;                            // the first row's
  char label[kestrawl::kLabelSize] = "";  // the first row's, which start.label names
  bool started = false;
};

Replay replay;

// The pass's end as the process's: reported, with the status it stands for.
int Refused() {
  const read_through::Outcome& out = replay.pass->outcome();
  return recording_reader::Refuse(replay.path, out, read_through::kMostCycles);
}

// Reads the next whole cycle: 96 rows that the reader takes for one cycle are one, since it
// refuses a channel twice in a cycle and a cycle that is not whole once the next begins.
// Returns exit_status::kRun, or the status after a reported refusal. At the end of a sound
// file the replay starts again from its first cycle.
int ReadCycle() {
  for (int ch = 0; ch < kChannels; ++ch) replay.count[ch] = replay.given[ch] = 0;
  csv::Row row;
  for (int rows = 0; rows < read_through::kCycleRows; ++rows) {
    if (!replay.pass->Next(row)) {
      if (replay.pass->outcome().found != read_through::Found::kSound || rows != 0)
        return Refused();
      if (!replay.again) {
        replay.fromKept = true;
        return exit_status::kRun;
      }
      if (files::Seek(replay.fd, 0, SEEK_SET) != 0)
        return recording_reader::CannotRead(replay.path, errno);
      replay.pass = std::make_unique<read_through::Pass>(replay.fd, 0);
      return ReadCycle();
    }
    const kestrawl::Reading& r = row.reading;
    if (!replay.started) {
      std::memcpy(replay.label, row.label, sizeof replay.label);
      replay.start = {static_cast<std::uint16_t>(r.base), r.range, replay.label};
    }
    replay.started = true;
    auto bytes = static_cast<std::uint16_t>(r.first | r.second << 8);
    replay.bytes[r.channel][replay.count[r.channel]++] = bytes;
    if (!replay.again) replay.kept[r.channel].push_back(bytes);
  }
  return exit_status::kRun;
}

std::uint16_t FromKept(std::uint8_t channel) {
  const std::vector<std::uint16_t>& bytes = replay.kept[channel];
  return bytes[replay.keptAt[channel]++ % bytes.size()];
}

}  // namespace

int Open(const char* path, Start& start) {
  replay = Replay{};
  replay.path = path;
  replay.fd = files::Open(path, O_RDONLY | O_CLOEXEC);
  if (replay.fd < 0) return recording_reader::CannotRead(path, errno);
  struct stat st {};
  replay.again =
      files::OpenStat(replay.fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
  // A file read only once keeps its rows, so its length is bounded as before.
  std::uint64_t most = replay.again ? 0 : read_through::kMostCycles * read_through::kCycleRows;
  replay.pass = std::make_unique<read_through::Pass>(replay.fd, most);
  int status = ReadCycle();
  start = replay.start;
  return status;
}

std::uint16_t Next(std::uint8_t channel) {
  if (replay.fromKept) return FromKept(channel);
  if (replay.given[channel] == replay.count[channel]) {
    int status = ReadCycle();
    if (status != exit_status::kRun) throw ending::Ended{0, status};
    if (replay.fromKept) return FromKept(channel);
  }
  return replay.bytes[channel][replay.given[channel]++];
}

}  // namespace replay
