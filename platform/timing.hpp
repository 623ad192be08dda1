// Time as the program sees it: the millisecond pause and a monotonic clock. A link-time
// seam: the host's clock (platform/terminal/timing.cpp) in the programs, a virtual clock
// (tests/fakes.cpp) in the tests.
#pragma once

#include <cstdint>

namespace timing {

// Pauses for at least `ms` milliseconds. The text written since the last showing is shown
// first when the pause is 16 ms (a frame) or longer, or when a frame has passed since the
// last showing: the terminal gets at most one update a frame from a run of short pauses, a
// row reaches it within a frame, and the screen is never behind while the program waits.
// Cut short by the end of the run (a signal, a lost terminal): throws ending::Ended
// (platform/ending.hpp).
void delay(unsigned ms);

// Pauses as delay does, showing nothing: what was written waits for the next pause of a
// frame or longer, or the next key wait. For a screen that goes to the terminal whole, in
// one update a cycle, rather than a frame's rows at a time.
void delayUnshown(unsigned ms);

// Sleeps `ms` milliseconds without showing the screen or reading a key, for a wait before
// the run's terminal is taken (a FIFO's reader to come). Cut short as delay is.
void Sleep(unsigned ms);

// Waits until `fd`, a pipe, FIFO or device opened without blocking, takes output. Cut short
// as delay is: a reader that takes nothing never holds the program.
void AwaitOutput(int fd);

// Microseconds since an arbitrary start, never going back.
std::uint64_t NowMicros();

}  // namespace timing
