// The recording for the tests of the host's waits, which run no scan: the end of a run
// that was never recording, which the terminal's session calls on its way out.
#include "platform/recording.hpp"

namespace recording {

void End() {}

}  // namespace recording
