#include "store/cycles.hpp"

namespace store {

void Cycles::Add(const kestrawl::Reading& r, std::uint32_t cycle, std::uint64_t time) {
  if (r.channel >= kChannels) return;
  bool highFirst = r.order == kestrawl::ByteOrder::kHighFirst;
  // A cycle's readings come together, both orders of a channel side by side: its rows are
  // among the last two.
  CycleReadings* row = nullptr;
  for (std::size_t i = rows_.size() >= 2 ? rows_.size() - 2 : 0; i < rows_.size(); ++i)
    if (rows_[i].cycle == cycle && rows_[i].highFirst == highFirst) row = &rows_[i];
  if (row == nullptr) {
    rows_.push_back({cycle, time, r.range, highFirst, {}});
    row = &rows_.back();
  }
  row->words[r.channel] = static_cast<std::uint16_t>(r.word);
}

}  // namespace store
