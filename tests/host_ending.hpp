// The end of a run as the process entry makes it (diag/main.cpp), for the host's tests,
// which run the host's waits without the program: the host hands a run's ending to its
// caller and ends nothing itself.
#pragma once

#include <cstdlib>

#include "platform/display.hpp"
#include "platform/ending.hpp"

namespace host_ending {

// Runs `body`; a run that a wait cut short ends here, the terminal given back first.
template <typename Body>
void AsTheProgram(Body body) {
  try {
    body();
  } catch (const ending::Ended& ended) {
    display::Close();
    std::exit(ending::Finish(ended));
  }
}

}  // namespace host_ending
