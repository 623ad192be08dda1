// Time as the program sees it: the millisecond pause and a monotonic clock. A link-time
// seam: the host's clock in the programs, a virtual clock in the tests.
#pragma once

#include <cstdint>

namespace timing {

// Pauses for at least `ms` milliseconds, showing first whatever the console holds, so that
// the screen is not behind while the program waits. A pause too short to see (under a tenth
// of a second) may leave that to a later one; through a run of them the screen is never
// more than a tenth of a second behind.
void delay(unsigned ms);

// Microseconds since an arbitrary start, never going back.
std::uint64_t NowMicros();

}  // namespace timing
