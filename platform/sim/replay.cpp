#include "platform/sim/replay.hpp"

#include "platform/recording/read_through.hpp"
#include "platform/recording/recording_reader.hpp"

namespace replay {

namespace {

struct Loading {
  card_model::Recording& recording;
  bool any = false;
};

// The first row sets where and in which range the recording was made.
void Keep(const csv::Row& row, void* context) {
  Loading& loading = *static_cast<Loading*>(context);
  card_model::Recording& recording = loading.recording;
  const kestrawl::Reading& r = row.reading;
  recording.bytes[r.channel].push_back(static_cast<std::uint16_t>(r.first | r.second << 8));
  if (!loading.any) {
    recording.base = r.base;
    recording.range = r.range;
  }
  loading.any = true;
}

}  // namespace

int Load(const char* path, card_model::Recording& recording) {
  Loading loading{recording};
  // Every row is kept, so a recording longer than the most a replay keeps is refused.
  return recording_reader::Read(path, Keep, &loading, read_through::kMostCycles);
}

}  // namespace replay
