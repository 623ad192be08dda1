// The bytes on their way to the terminal: written so that no write ever blocks, and what
// the terminal has not taken kept here until it does. The module owns the terminal's
// descriptor for output and knows whether the line has taken the last update: from the
// bytes still kept here, from the driver's own queue where it reports one (a serial port),
// and, on a line set to a slow speed, from the time its bytes take at that speed.
#pragma once

#include <cstddef>

namespace terminal::output {

// Takes standard output's terminal for output; Close gives it back.
void Open();
void Close();

// Where the next update is made, `capacity` bytes; Send sends the first `length`.
char* Space();
std::size_t Capacity();
void Send(std::size_t length);

// Whether the line has not yet taken the last update: one made now would only wait behind
// it. Sends more of what is kept, as the terminal takes it.
bool Behind();
// Whether the screen has changes held back for the line (the display notes it), so that a
// pause or a key wait looks at the line again a frame later.
void Deferred(bool held);
bool Deferred();

// Sends everything kept, waiting for the terminal as long as it takes; an ending signal
// cuts the wait short (platform/terminal/wait.hpp).
void Drain();

// The terminal's bell, after whatever is kept.
void Ring();

}  // namespace terminal::output
