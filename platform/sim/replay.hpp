// A recording replayed in the card's place: one of the two ways the simulated port space
// answers (platform/sim/port_space.hpp), beside the card's model. At the recording's base
// address each conversion gives the selected channel's next bus bytes in the recording's
// order, in the time a real one takes; the file is read as the scan reaches it, a cycle at a
// time, from its start again after its end. Only the cycle under way and the reader's block
// are kept, so a replay shows its dialogue at once and takes the same memory however long
// the file, but for a recording that cannot be read twice (a pipe), whose rows are kept to
// start again from. A file that is not a recording is refused with the line number of its
// first fault: before the terminal is taken when that is in its first cycle, otherwise when
// the replay reaches it, with the terminal given back first and the cycles replayed kept.
#pragma once

#include <cstdint>

#include "messages/exit_status.hpp"

namespace replay {

// Where and on which range the recording began, and the card it names.
struct Start {
  std::uint16_t base = 0;
  std::uint8_t range = 0;
  const char* label = "";  // the first row's card_label, "" for none; kept for the run
};

// Opens the recording at `path` and reads its first cycle. Returns exit_status::kRun, or
// the exit status after a reported refusal: 2 for a file that is not a recording, 1 for one
// that cannot be read.
int Open(const char* path, Start& start);

// The range of the cycle the recording gives next, read ahead where the cycle under way has
// given every channel's bytes; so a scan of the replay follows each row's own range. A fault
// met reading ahead ends the run as a conversion's does.
std::uint8_t NextRange();

// The card's four registers, answered from the recording opened (Open) at its base; the
// rest of the space is an empty bus. A conversion started at +1 that meets a fault in the
// file reports it and ends the run (ending::Ended, status 2, or 1 for a read that failed).
std::uint8_t Read(std::uint16_t port);
void Write(std::uint16_t port, std::uint8_t value);

}  // namespace replay
