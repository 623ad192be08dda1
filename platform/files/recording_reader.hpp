// A recording file read back row by row, for the simulator's replay and for the page: the
// rows handed on as they are read (platform/files/read_through.hpp), so nothing of the file
// is kept here, and a file that is not a recording refused with the line number of its
// first fault, one that cannot be read with the system's reason. A refusal comes back as a
// value, its line not yet said, so that a caller can keep it (the page's table of cards)
// as well as say it.
#pragma once

#include <cstdint>
#include <string>

#include "messages/exit_status.hpp"
#include "platform/files/read_through.hpp"
#include "recording/csv.hpp"

namespace recording_reader {

// Why a recording was refused: the exit status, and the one line that says so, without the
// program's name; exit_status::kRun and no line for a recording read whole.
struct Refusal {
  int status = exit_status::kRun;
  std::string line;
};

// Hands every row of the recording at `path` to `take`, in order, the file read on every
// core the process may run on (read_through::ReadInPieces). Returns status
// exit_status::kRun once the whole file is read and is a recording, or the refusal, not yet
// said: 2 for a file that is not a recording (rows before its fault have been handed on) or
// one longer than `mostCycles` cycles (0: no limit), for a reader that keeps its rows; 1 for
// one that cannot be read (a directory among them).
Refusal Read(const char* path, void (*take)(const csv::Row& row, void* context), void* context,
             std::uint64_t mostCycles = 0);

// Says the refusal's line on standard error (none for a recording read whole); returns its
// status.
int Report(const Refusal& refusal);

// The refusals Read makes, for a reader of its own (the replay's): a file that cannot be
// read, with the system's `error` (status 1), and a pass that did not end sound (status 2,
// or 1 for a read that failed), `mostCycles` the most it took.
int CannotRead(const char* path, int error);

// How much of the open recording `fd` to read: of one a run is still writing (it holds it
// locked), the bytes of its whole cycles so far, the cycle under way left out; otherwise,
// and where what follows its last whole cycle is more than a cycle being written,
// kWholeFile, so that a file cut short is said to be. `fd` is left at its start.
constexpr std::uint64_t kWholeFile = UINT64_MAX;
std::uint64_t WholeCycles(int fd, std::uint64_t mostRows);
int Refuse(const char* path, const read_through::Outcome& out, std::uint64_t mostCycles);

}  // namespace recording_reader
