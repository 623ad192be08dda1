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
#include "platform/sim/card_model.hpp"
#include "platform/timing.hpp"

namespace replay {

namespace {

constexpr int kChannels = kestrawl::kChannels;
constexpr int kTables = kestrawl::kByteOrders;  // a cycle reads each channel once a table
constexpr std::uint8_t kEmptyBus = 0xFF;

struct Replay {
  const char* path = nullptr;
  int fd = -1;
  bool again = false;  // the file can be read again from its start
  // The bytes to read of it: of a recording still being written, its whole cycles so far.
  std::uint64_t limit = recording_reader::kWholeFile;
  std::unique_ptr<read_through::Pass> pass;
  // The cycle under way: each channel's bytes in the file's order, and how many were given.
  std::uint16_t bytes[kChannels][kTables] = {};
  int count[kChannels] = {};
  int given[kChannels] = {};
  // A file that cannot be read again: every cycle's bytes, by channel, once it has ended.
  std::vector<std::uint16_t> kept[kChannels];
  bool fromKept = false;
  std::size_t keptAt[kChannels] = {};
  Start start;                           // the first row's
  std::uint8_t range = 0;                // the cycle under way's
  std::vector<std::uint8_t> keptRanges;  // a file read once: every cycle's range
  std::size_t keptCycle = 0;
  char label[kestrawl::kLabelSize] = "";  // the first row's, which start.label names
  bool started = false;
  // The card's registers, as the replay answers in its place at the recording's base.
  std::uint8_t channel = 0;
  std::uint16_t word = 0;     // the last conversion's bytes, as the data registers hold them
  std::uint16_t pending = 0;  // those of the conversion under way
  bool converting = false;
  std::uint64_t doneAt = 0;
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
      if (replay.limit != recording_reader::kWholeFile) replay.pass->Limit(replay.limit);
      return ReadCycle();
    }
    const kestrawl::Reading& r = row.reading;
    if (!replay.started) {
      std::memcpy(replay.label, row.label, sizeof replay.label);
      replay.start = {static_cast<std::uint16_t>(r.base), r.range, replay.label};
    }
    replay.started = true;
    replay.range = r.range;
    if (rows == 0 && !replay.again) replay.keptRanges.push_back(r.range);
    auto bytes = static_cast<std::uint16_t>(r.first | r.second << 8);
    replay.bytes[r.channel][replay.count[r.channel]++] = bytes;
    if (!replay.again) replay.kept[r.channel].push_back(bytes);
  }
  return exit_status::kRun;
}

// Whether the cycle under way has given every channel's bytes.
bool CycleGiven() {
  for (int ch = 0; ch < kChannels; ++ch)
    if (replay.given[ch] < replay.count[ch]) return false;
  return true;
}

std::uint16_t FromKept(std::uint8_t channel) {
  const std::vector<std::uint16_t>& bytes = replay.kept[channel];
  return bytes[replay.keptAt[channel]++ % bytes.size()];
}

// The next recorded bytes of `channel` (+0 in the low half, +1 in the high half), read on
// from the file once the cycle under way has given that channel's. A fault met on the way
// is reported and ends the run (ending::Ended, status 2, or 1 for a read that failed).
std::uint16_t Next(std::uint8_t channel) {
  if (replay.fromKept) return FromKept(channel);
  if (replay.given[channel] == replay.count[channel]) {
    int status = ReadCycle();
    if (status != exit_status::kRun) throw ending::Ended{0, status};
    if (replay.fromKept) return FromKept(channel);
  }
  return replay.bytes[channel][replay.given[channel]++];
}

void FinishConversion() {
  if (replay.converting && timing::NowMicros() >= replay.doneAt) {
    replay.word = replay.pending;
    replay.converting = false;
  }
}

// A recorded conversion takes the time a real one does.
void StartConversion() {
  if (replay.channel < kChannels) replay.pending = Next(replay.channel);
  replay.converting = true;
  replay.doneAt = timing::NowMicros() + card_model::kConversionMicros;
}

bool OnCard(std::uint16_t port) {
  return port >= replay.start.base && port < replay.start.base + 4;
}

}  // namespace

std::uint8_t NextRange() {
  if (replay.fromKept) {
    const std::vector<std::uint8_t>& ranges = replay.keptRanges;
    return ranges.empty() ? replay.start.range : ranges[replay.keptCycle++ % ranges.size()];
  }
  bool any = false;
  for (int ch = 0; ch < kChannels; ++ch) any = any || replay.given[ch] > 0;
  if (any && CycleGiven()) {
    int status = ReadCycle();
    if (status != exit_status::kRun) throw ending::Ended{0, status};
    if (replay.fromKept) return NextRange();
  }
  return replay.range;
}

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
  if (S_ISREG(st.st_mode)) replay.limit = recording_reader::WholeCycles(replay.fd, most);
  replay.pass = std::make_unique<read_through::Pass>(replay.fd, most);
  if (replay.limit != recording_reader::kWholeFile) replay.pass->Limit(replay.limit);
  int status = ReadCycle();
  start = replay.start;
  return status;
}

std::uint8_t Read(std::uint16_t port) {
  if (!OnCard(port)) return kEmptyBus;
  switch (port - replay.start.base) {
    case 0:
      FinishConversion();
      return static_cast<std::uint8_t>(replay.word & 0xFF);
    case 1:
      FinishConversion();
      return static_cast<std::uint8_t>(replay.word >> 8);
    default:
      return kEmptyBus;  // +2 and +3 are write-only
  }
}

void Write(std::uint16_t port, std::uint8_t value) {
  if (!OnCard(port)) return;
  switch (port - replay.start.base) {
    case 1:
      FinishConversion();
      StartConversion();
      break;
    case 2:
      replay.channel = value;
      break;
    default:
      break;  // +0 is read-only; the recording's bytes are the same on any range
  }
}

}  // namespace replay
