// The readings kept as data: the file or the standard output they go to, a whole cycle at
// a time, in the format of recording/csv.hpp. One recording a run, a value the program's
// main owns and hands to each function here (as the scan is handed it). The host's files,
// one backend (recording.cpp beside it), in both programs and in the tests.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "card/reading.hpp"
#include "recording/csv.hpp"

namespace recording {

// The file or the standard output written to, and what is known of it.
struct Output {
  int fd = -1;  // -1: nowhere
  const char* name = "standard output";
  bool regular = false;  // a file that can be cut back and synced
  off_t whole = 0;       // where its last whole cycle ends
  off_t left = 0;        // where this run left its end: `whole`, or past it in a cut write
  bool headerDue = false;
  bool created = false;         // made by this run
  std::uint32_t lastCycle = 0;  // the last cycle written whole, 0 for none yet
  std::uint32_t handed = 0;     // the last cycle handed to Write, for what is said of it
  int flagsBefore = -1;         // the standard output's, when it was made not to block
  std::uint64_t before = 0;     // the whole cycles an --append found in the file
  bool headerOnly = false;      // an --append found a header alone
  std::uint16_t base = 0;       // the card of the file's last row, an --append's
  dev_t device = 0;             // the file opened, to tell it from another under its name
  ino_t inode = 0;
  bool lost = false;        // changed by another program: written no more, kept as found
  bool failed = false;      // a failure reported: the run ends with status 1
  bool unnamed = false;     // made without a name, which it takes with its first whole cycle
  int cutFailed = 0;        // why a regular file could not be cut back, 0 when it could
  bool syncFailed = false;  // a sync after a failed write failed, and was said
};

// A run's recording. Its fields are the functions' below; it is kept in static storage, as
// it holds a whole cycle's rows, so that recording asks for no memory while the card is read.
struct Recording {
  const char* file = nullptr;  // --record's FILE, nullptr for none
  bool append = false;         // --append
  Output out;
  std::uint64_t startMicros = 0;          // the steady clock's, when the scan began
  std::uint64_t startTime = 0;            // the time of day the scan began, UTC milliseconds
  char run[csv::kRunSize] = "";           // the run's identifier, in every row
  char label[kestrawl::kLabelSize] = "";  // the card's, in every row
  char rows[kestrawl::kCycleReadings * csv::kLineSize + csv::kLineSize];  // one cycle's
  bool ended = false;
};

// Opens where the readings go, before the terminal is taken: `file` (--record FILE; with
// `append`, --append, added to, so it must be a recording), else the standard output with
// `standardOutput` (the readings of a run without a terminal), else nowhere (a verdict
// alone). A FILE is held for the whole run: one run at a time records to it. Returns
// exit_status::kRun, or the exit status after a reported refusal (2 for a FILE that exists and may
// not be added to, as it is not a sound recording; 1 for one that cannot be opened or that another
// run records to). A FIFO waits for its reader; an ending signal meanwhile throws ending::Ended
// (platform/ending.hpp).
int Open(Recording& recording, const char* file, bool append, bool standardOutput);

// Names the card in every row from now on (--label; nullptr or "" for none), and in the
// recording an --append adds to, which must name the same card: call it before Open.
void Name(Recording& recording, const char* label);

// The scan begins: the time column counts from here.
void Begin(Recording& recording);

// Whether the run may add to the recording, which holds one card: a run at another base than
// the last row of the file --append found is refused, reported, the file untouched. Called
// once the base is known, before the first cycle.
bool SameCard(Recording& recording, std::uint16_t base);

// Called with a cycle once the recording holds it, with the time of day each of its rows
// gives its reading (UTC milliseconds since 1970); where the readings are kept nowhere (a
// verdict alone), the times a row would have given them.
using Held = void (*)(const kestrawl::Cycle& cycle, const std::uint64_t* times, void* context);

// Writes `cycle`, whole, in one piece, and hands it to `held` (with `context`) once it is
// the recording's: at once where the recording goes to a pipe, a device or nowhere, whose
// reader takes what it takes (also when a signal then cuts a stalled write short); once
// written where it goes to a file, whose cycles are known from what it holds, and not at
// all when that write fails or stops. False, with the file, the reason and what it holds
// reported, when the write fails; a file then ends where it did before. A reader that takes
// nothing is waited for, and an ending signal meanwhile abandons the write: it throws
// ending::Ended. Before each write the file is checked to be the one opened, as long as the
// run left it: one deleted, replaced, cut or written to by another program is reported,
// written no more, and the run ends with End's failure. A cycle with no reading is none.
bool Write(Recording& recording, const kestrawl::Cycle& cycle, Held held, void* context);

// Ends the recording, once: the file is synced and closed, at its last whole cycle however
// the run ended; a file this run made that holds no whole cycle is removed. False after a
// failure reported, by now (a sync or a close that failed) or before: the run then ends with
// status 1.
bool End(Recording& recording);

}  // namespace recording
