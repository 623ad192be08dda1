// A recording file read back row by row, for the simulator's replay and for the page: the
// rows handed on as they are read (platform/recording/read_through.hpp), so nothing of the file
// is kept here, and a file that is not a recording refused with the line number of its
// first fault, one that cannot be read with the system's reason.
#pragma once

#include <cstdint>

#include "platform/exit_status.hpp"
#include "platform/recording/csv.hpp"

namespace recording_reader {

// Hands every row of the recording at `path` to `take`, in order. Returns exit_status::kRun
// once the whole file is read and is a recording, or the exit status after a reported
// refusal: 2 for a file that is not a recording (rows before its fault have been handed on)
// or one longer than `mostCycles` cycles (0: no limit), for a reader that keeps its rows; 1
// for one that cannot be read (a directory among them).
int Read(const char* path, void (*take)(const csv::Row& row, void* context), void* context,
         std::uint64_t mostCycles = 0);

}  // namespace recording_reader
