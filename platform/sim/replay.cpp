#include "platform/sim/replay.hpp"

#include "platform/files/recording_reader.hpp"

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
  recording.bytes[row.channel].push_back(static_cast<std::uint16_t>(row.first | row.second << 8));
  if (!loading.any) {
    recording.base = row.base;
    recording.range = row.range;
  }
  loading.any = true;
}

}  // namespace

int Load(const char* path, card_model::Recording& recording) {
  Loading loading{recording};
  int status = recording_reader::Read(path, Keep, &loading);
  return status == recording_reader::kRead ? kRun : status;
}

}  // namespace replay
