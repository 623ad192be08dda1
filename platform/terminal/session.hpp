// The terminal's session as the pauses and key waits meet it: waiting, and answering what
// the wait reports. A resize redraws the screen and the wait goes on; an ending signal or a
// terminal that went away ends the run (platform/ending.hpp): the session reports it and
// leaves the rest to the process entry. The one place above both the wait and the screen,
// so neither calls the other.
#pragma once

#include <cstdint>

#include "platform/terminal/wait.hpp"

namespace terminal::session {

// Waits until `deadline` has passed (kDeadline) or, with `input`, until standard input has
// something to read (kInput). Throws ending::Ended when the run must end on the way.
wait::Woke Wait(std::uint64_t deadline, bool input);

// Waits until `fd`, opened without blocking, takes output. Throws ending::Ended when the run
// must end on the way: a write that cannot go on is abandoned.
void AwaitOutput(int fd);

}  // namespace terminal::session
