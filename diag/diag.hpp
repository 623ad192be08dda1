// The diagnostic console: the program as the technician meets it. It owns the start-up
// sequence, the start-up dialogue and the scan loop with its two tables, range menu, keys
// and the gap between the tables, where the verdict so far may stand. The process entry
// owns the run's Scan (the verdict's tally, the recording, the scan's own state) and hands
// it to Main; the scan reads each cycle into it and hands the cycle on, whole and once, to
// the recording, the verdict and the screen, in that order.
#pragma once

#include <cstdint>

#include "card/card.hpp"
#include "diag/run.hpp"
#include "diag/scan_layout.hpp"
#include "platform/files/recording.hpp"
#include "store/stats.hpp"
#include "verdict/findings.hpp"

namespace kestrawl {

struct Scan;

// The whole program: screen set-up, start-up dialogue, first range, then the scan loop
// until ESC, keeping the readings when `run` asks for them, in `scan`, whose recording is
// open. Returns the process exit status.
int Main(const options::Run& run, Scan& scan);

// The run without a terminal: the base address and range `run` asks for, then the scan for
// the number of cycles asked, without a dialogue or keys, in `scan`, whose recording it
// opens. Returns the exit status.
int Headless(const options::Run& run, Scan& scan);

// Writes the verdict on the readings `tally` took to standard error, whole or its answer (the
// first line, in its wrapped lines) alone, or not at all (kNone), and returns the findings.
enum class Said { kNone, kAnswer, kWhole };
verdict::Findings WriteVerdict(const verdict::Tally& tally, Said said);

// Whether the scan hands its readings on to the verdict and the recording, to the verdict
// alone (for the screen), or only shows them.
enum class Readings { kShown, kTallied, kKept };
// Whether the verdict so far stands on the screen, between the tables, once a cycle.
enum class Verdict { kAtTheEnd, kLive };

// The scan's screen: the full 80 x 50 one (scan_layout.hpp), or the compact one
// (compact_layout.hpp).
enum class Layout { kFull, kCompact };
// The screen for this terminal: the one `asked`, or for kAuto the full one where it fits.
Layout ChooseLayout(options::Layout asked);
// Tells the terminal the least the screens `asked` draw on: the dialogue and the
// introduction stand within the compact screen's rows, and the scan chooses its screen for
// the terminal every cycle, so only --layout full needs the full screen's size.
void NeedFor(options::Layout asked);

// A line of the verdict so far in brief, for the gap between the tables (scan_layout.hpp).
using GapLine = char[kGapWidth + 1];

// A run of the scan: what it reads into and hands its cycles on to. One a run, made by the
// program's main in static storage (a scan asks for no memory) and handed to the functions
// here; the card's own state is the card layer's.
struct Scan {
  verdict::Tally tally;                     // the readings the verdict is given
  store::stats::Stats stats;                // and each channel's figures, for the store
  recording::Recording recording;           // where the run keeps its readings, if anywhere
  Cycle cycle;                              // the cycle under way, its number the run's count
  Layout layout = Layout::kFull;            // the screen drawn on
  std::uint8_t (*followRange)() = nullptr;  // the run's (options::Run), the range of each cycle
  // The verdict so far in brief, as the gap shows it, found from the tally's first
  // `briefFrom` readings (none found yet: `briefFound` false).
  GapLine brief[kGapLines] = {};
  int briefCount = 0;
  std::uint32_t briefFrom = 0;
  bool briefFound = false;
};

// Scans until ESC: one cycle about every second, as the screen layout describes, on the
// screen `asked` and, for kAuto, the one that fits the terminal, chosen again every cycle.
// False when the readings could not be written (reported).
bool ScanLoop(Scan& scan, Readings readings, Verdict shown = Verdict::kAtTheEnd,
              options::Layout asked = options::Layout::kAuto);
// Scans `cycles` cycles as ScanLoop does, without reading keys, and keeps the readings.
bool ScanCycles(Scan& scan, std::uint32_t cycles);
// Scans `cycles` cycles on each of `count` ranges in turn, as one run.
bool ScanCycles(Scan& scan, std::uint32_t cycles, const std::uint8_t* ranges, int count);
// Fills `lines` with `findings` in brief, each cut to the gap's width, and returns how many
// it filled: none before the first reading, the byte order with an arrow to its table (or
// an empty bus), then the lines and channels flagged.
int Brief(const verdict::Findings& findings, GapLine lines[kGapLines]);

// The start-up dialogue: asks for the base address (which may change `base`) and returns
// the address in force after it.
uint AskForBaseAddress();
// Writes the explanation of the two byte orders at the cursor.
void AskForStrictMode();
// Shows the identification line and the introduction, and waits for a key.
void ShowIntroduction();

}  // namespace kestrawl
