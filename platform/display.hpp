// The host terminal that shows the console: taking it over, showing the console's screen
// on it, and giving it back exactly as it was found. A link-time seam: the painter over the
// terminal's terminfo strings (platform/terminal/display.cpp) in the programs, a silent
// stand-in (tests/fakes.cpp) in the program's tests, and one that notes what was asked of it
// (tests/fake_host.cpp) in the tests of the host's waits and keys. The host terminal's
// state is the program's main's, handed to the backend once before any of these calls
// (platform/terminal/host.hpp); the backend keeps the one pointer to it.
#pragma once

namespace display {

// Takes the terminal. False, with the reason left for the user, when it cannot be had.
bool Open();
// Runs without the terminal, for a run that writes its readings instead of showing them:
// nothing is shown and the terminal, if there is one, is left alone, but the pauses still
// end the program on an ending signal.
void Headless();
// Shows what the console holds now, the cursor included; cheap when nothing changed.
void Present();
// Shows the text written since the last showing, and nothing when none was: a cursor that
// only moved waits for the next Present. For the pauses, where the program writes but
// nobody types, so that moving about the screen costs the line nothing; they call it once
// a frame and before every pause of a frame or longer (platform/timing.hpp).
void PresentText();
// Fits the screen to the terminal's new size and draws all of it from the console, or, in a
// terminal too small for what the program needs of it, a notice saying so.
void Refit();

// A terminal's size in character cells.
struct Extent {
  int columns;
  int rows;
};
// The terminal's size as the program can use it; the console's own (80 x 50) where no
// terminal is taken or the host does not know its size.
Extent TerminalSize();
// The least the program can draw on: the console's top-left `need`. A terminal smaller than
// that shows the notice in its place; one as large shows the console's top rows, as many
// as fit (a program that draws a smaller screen for a smaller terminal does so at its next
// look). The console's whole 80 x 50 until told otherwise; nothing is shown from Open until
// this or a showing.
void Need(Extent need);
// Gives the terminal back in the modes, cursor and colours it had, with the last screen
// left visible. Safe to call more than once.
void Close();

}  // namespace display
