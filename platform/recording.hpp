// The readings kept as data: what the command line asked of the run (a recording file, a
// run of a number of cycles without a terminal, a verdict), and the file or the standard
// output the readings go to, a whole cycle at a time. A link-time seam: the host's files
// (platform/files/recording.cpp) in both programs and in the tests.
#pragma once

#include <cstdint>

namespace recording {

// What the command line asked; nothing asked keeps the screen run as it always was.
struct Plan {
  const char* file = nullptr;  // --record FILE
  bool append = false;         // --append: add to FILE, which must be a recording
  bool headless = false;       // --cycles: no terminal, no dialogue, no keys
  std::uint32_t cycles = 0;    // how many with headless
  bool baseGiven = false;      // --base
  std::uint16_t base = 0;
  bool rangeGiven = false;   // --range
  std::uint8_t range = 0;    // the range code
  bool summaryOnly = false;  // --summary-only: the verdict without the readings
  bool check = false;        // --check: the exit status says the verdict
  bool liveVerdict = false;  // --live-verdict: the verdict so far on screen
  // Whether the readings are kept at all: for a file, the standard output or a verdict.
  bool Keeps() const { return file != nullptr || headless || summaryOnly; }
};

// The plan, as the command line leaves it.
Plan& plan();

// One reading of the cycle under way.
struct Reading {
  bool manual = false;  // the manual's table (+0 the low byte), or the high-first one
  std::uint8_t channel = 0;
  std::uint8_t first = 0;  // the bytes read at +0 and +1
  std::uint8_t second = 0;
  std::uint16_t word = 0;
  std::uint16_t reading = 0;
  std::uint8_t range = 0;
  std::uint16_t base = 0;
  std::uint32_t cycle = 0;
};

// Returned by Open when the run goes on.
constexpr int kRun = -1;

// Opens where the readings go, before the terminal is taken: FILE, or the standard output
// in a run without a terminal. Returns kRun, or the exit status after a reported refusal
// (2 for a FILE that exists and may not be added to, 1 for one that cannot be opened).
int Open();

// The scan begins: the time column counts from here.
void Begin();

// Keeps one reading until its cycle is written.
void Take(const Reading& reading);

// Writes the readings taken since the last call, a whole cycle, in one piece. False, with
// the file, the reason and the last whole cycle it holds reported, when the write fails;
// the file then ends where it did before.
bool WriteCycle();

// The summary written when the run ends, after the terminal is given back.
void AtEnd(void (*summary)());

// Ends the recording, once: the file is synced and closed, and the summary written. Also
// called on the way out when a signal or a lost terminal ends the program.
void End();

}  // namespace recording
