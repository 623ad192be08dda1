// The readings kept as data: the file or the standard output they go to, a whole cycle at
// a time, in the format of recording/csv.hpp. The host's files, one backend
// (recording.cpp beside it), in both programs and in the tests.
#pragma once

#include <cstdint>

#include "card/reading.hpp"

namespace recording {

// Opens where the readings go, before the terminal is taken: `file` (--record FILE; with
// `append`, --append, added to, so it must be a recording), else the standard output with
// `standardOutput` (the readings of a run without a terminal), else nowhere (a verdict
// alone). A FILE is held for the whole run: one run at a time records to it. Returns
// exit_status::kRun, or the exit status after a reported refusal (2 for a FILE that exists and may
// not be added to, as it is not a sound recording; 1 for one that cannot be opened or that another
// run records to). A FIFO waits for its reader; an ending signal meanwhile throws ending::Ended
// (platform/ending.hpp).
int Open(const char* file, bool append, bool standardOutput);

// Names the card in every row from now on (--label; nullptr or "" for none), and in the
// recording an --append adds to, which must name the same card: call it before Open.
void Name(const char* label);

// The scan begins: the time column counts from here.
void Begin();

// Keeps one reading of scan cycle `cycle` (from 1) until its cycle is written. Returns the
// time of day its row gives it (UTC milliseconds since 1970), 0 where no row is made.
std::uint64_t Take(const kestrawl::Reading& reading, std::uint32_t cycle);

// Whether the run may add to the recording, which holds one card: a run at another base than
// the last row of the file --append found is refused, reported, the file untouched. Called
// once the base is known, before the first cycle.
bool SameCard(std::uint16_t base);

// Writes the readings taken since the last call, a whole cycle, in one piece. False, with
// the file, the reason and what it holds reported, when the write fails; a file then ends
// where it did before. A reader that takes nothing is waited for, and an ending signal
// meanwhile abandons the write: it throws ending::Ended. Before each write the file is
// checked to be the one opened, as long as the run left it: one deleted, replaced, cut or
// written to by another program is reported, written no more, and the run ends with End's
// failure.
bool WriteCycle();

// The run's identifier, as every row names it, and the time of day it began (UTC
// milliseconds): "" and 0 before Begin.
const char* RunOf();
std::uint64_t Began();

// Whether the cycle last handed to WriteCycle is in the recording (or there is none to keep
// it): the verdict counts only those.
bool Held();

// Whether the recording goes to a file, whose cycles are known from what it holds, rather
// than to a pipe or a device, whose reader takes what it takes (or nowhere).
bool InAFile();

// Ends the recording, once: the file is synced and closed, at its last whole cycle however
// the run ended; a file this run made that holds no whole cycle is removed. False after a
// failure reported, by now (a sync or a close that failed) or before: the run then ends with
// status 1.
bool End();

}  // namespace recording
