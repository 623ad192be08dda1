// What the tests of the host's own waits and keys share (host_wait_test, host_input_test):
// the screen replaced by a stand-in that only notes what was asked of it, the end of a run
// as the program makes it, the real clock read in milliseconds, and a terminal of the
// test's own on standard input, so that the waits see a live terminal whatever the test
// run's own standard input is (a closed pipe, /dev/null).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/display.hpp"
#include "platform/ending.hpp"

namespace fake_host {

// Hands the tests' host terminal to the host's seams, as the program's main hands its own;
// every test calls it before it waits or reads a key.
void UseHost();

// The stand-in screen's notes, on the wait's clock (terminal::wait::Now).
extern std::vector<std::uint64_t> shownAt;  // when each showing was asked for
extern int refits;
extern std::uint64_t refitAt;  // when the last refit was asked for
// Makes Close hang, as on a terminal that takes nothing while the last screen is drawn.
extern bool closeHangs;
// Forgets the notes.
void ResetScreen();

using Clock = std::chrono::steady_clock;
double MillisSince(Clock::time_point start);

// Runs `body` as the process entry runs the program (programs/scan_main.cpp): the host hands a
// run's ending to its caller and ends nothing itself, so a run that a wait cut short ends here, the
// terminal given back first.
template <typename Body>
void AsTheProgram(Body body) {
  try {
    body();
  } catch (const ending::Ended& ended) {
    display::Close();
    std::exit(ending::Finish(ended));
  }
}

// Standard input becomes a raw terminal, as the screen leaves it, the first time; returns
// the other side, the typist's, which stays open.
int TypistSide();

}  // namespace fake_host
