// The readings of a run gathered a cycle and byte order at a time, as --results-readings
// stores them: each reading's word put in its channel's place of its cycle's row.
#pragma once

#include <cstdint>
#include <vector>

#include "card/reading.hpp"
#include "store/record.hpp"

namespace store {

class Cycles {
 public:
  // Takes one reading of cycle `cycle`, taken at `time` (UTC milliseconds, 0 for none).
  void Add(const kestrawl::Reading& reading, std::uint32_t cycle, std::uint64_t time);
  const std::vector<CycleReadings>& Rows() const { return rows_; }
  void Clear() { rows_.clear(); }

 private:
  std::vector<CycleReadings> rows_;
};

}  // namespace store
