// Messages for the user on standard error. While the terminal is taken a message is held
// back and written once the terminal is given back, so nothing scribbles over the screen.
// One backend for every executable: platform/cli/report.cpp.
#pragma once

namespace report {

// The program's name, as messages begin with it.
void SetProgramName(const char* argv0);
const char* ProgramName();

// Holds (or, with the terminal free, writes) one line: "<program>: <message>".
void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The terminal is taken or given back; giving it back writes what was held.
void Hold(bool holding);

}  // namespace report
