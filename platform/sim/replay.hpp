// A recording read back for the simulated card to answer with: every row's bus bytes, by
// channel, in the recording's order. A file that is not a recording is refused with the
// line number of its first fault.
#pragma once

#include "platform/exit_status.hpp"
#include "platform/sim/card_model.hpp"

namespace replay {

// Reads the recording at `path` into `recording`. Returns exit_status::kRun, or the exit
// status after a reported refusal: 2 for a file that is not a recording, 1 for one that
// cannot be read.
int Load(const char* path, card_model::Recording& recording);

}  // namespace replay
