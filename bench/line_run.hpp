// One run of the program on a slow terminal line: a serial console's, emulated on a
// pseudo-terminal. The far end takes the bytes at the line's rate into a model of the
// terminal's screen, and the writer finds the line full once a UART's transmit buffer of
// output is waiting, as it would on a serial port. The program records every reading, so
// its cycles are timed by its own clock, and the screen the far end shows is set beside
// the readings it stands for.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace bench {

struct LinePlan {
  std::string program;
  std::string term = "xterm-256color";
  int cycles = 10;
  double bytesPerSecond = 0;  // 0: as fast as the reader takes it, no line at all
  std::size_t bufferBytes = 4096;
  int rows = 50;  // the terminal's: 80 x 50 shows the full screen, 80 x 24 the compact one
};

struct LineResult {
  int cycles = 0;                      // whole cycles recorded
  std::vector<double> startsMs;        // each cycle's first reading, on the program's clock
  std::vector<double> restsMs;         // from a cycle's last reading to the next's first conversion
  std::vector<double> lagsMs;          // per cycle: its readings to all of them on the screen
  double escToScreenMs = -1;           // ESC to the last screen complete at the far end
  double escToEndMs = -1;              // ESC to the program's end
  bool lastScreenIsLastCycle = false;  // the screen left at the far end shows the last cycle
  std::vector<std::size_t> cycleBytes;  // cycles 2 on: what the program got onto the line
  std::vector<std::size_t> cycleFloor;  // the least that would have drawn the same screens
  int unknownSequences = 0;
};

// False, with the reason in `error`, when the run could not be made.
bool RunOnLine(const LinePlan& plan, LineResult& result, std::string& error);

}  // namespace bench
