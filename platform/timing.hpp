// Time as the program sees it: the millisecond pause and a monotonic clock. A link-time
// seam: the host's clock (platform/terminal/clock.cpp) in the programs, a virtual clock
// (tests/fakes.cpp) in the tests.
#pragma once

#include <cstdint>

namespace timing {

// Pauses for at least `ms` milliseconds, showing first the text written since the last
// showing, so that the screen is never behind while the program waits.
void delay(unsigned ms);

// Microseconds since an arbitrary start, never going back.
std::uint64_t NowMicros();

}  // namespace timing
