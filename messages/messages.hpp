// Messages for the user on standard error, one line each. Whoever has the screen (the
// terminal backend, while the terminal is taken) holds them: each one is kept, in order,
// and all are written once it lets go, so nothing scribbles over the screen and nothing
// said meanwhile is lost. One backend for every executable, messages.cpp beside it.
#pragma once

namespace messages {

// The program's name, as messages begin with it.
void SetProgramName(const char* argv0);
const char* ProgramName();

// Writes, or keeps while held, one line: "<program>: <message>".
void Error(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The screen is taken: messages are kept from now on.
void Hold();
// The screen is given back: the messages kept are written in the order they came.
void Release();

}  // namespace messages
