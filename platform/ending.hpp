// How a run ends before the program is done with it: an ending signal (Ctrl-C, SIGTERM, a
// hang-up, any other signal whose default ends a process) or a terminal that went away.
// The wait under every pause and key wait (platform/timing.hpp, platform/keyboard.hpp)
// reports it by unwinding to the process entry with an Ended, so nothing of the dialogue
// or the scan runs after it: the screen, the ports and the readings stay as the ending
// found them. The process entry alone then ends the run: the terminal given back, the
// recording ended, the verdict written, and Finish last. A link-time seam: the host
// terminal (platform/terminal/ending.cpp) in the programs.
#pragma once

namespace ending {

struct Ended {
  int signal;      // the ending signal, or 0: the terminal went away with hang-ups ignored,
                   // the card's ports were lost, or a replay met a fault in its recording
  int status = 1;  // the exit status without a signal: 1 for a lost terminal or ports, 2 for
                   // a replay's recording that turned out not to be one
};

// The last step of a run that ended so, once everything else is done: ends the process by
// the signal, with the status a shell expects of it, or returns the exit status (whose
// reason has been reported).
int Finish(const Ended& ended);

}  // namespace ending
