// The terminal's description, from the terminfo database for TERM: the strings the painter
// sends (console/painter.hpp), how the console's colours and characters look on
// this terminal and in this locale, and the strings that take the terminal and give it
// back.
#pragma once

#include "console/painter.hpp"

namespace terminal::description {

// Reads the description for standard output's terminal. False when TERM names none, or one
// that cannot place the cursor (TERM=dumb).
bool Load();
// Fills `terminal` from the description loaded, for the locale in force. A terminal that
// says its own colours are light grey on black (COLORFGBG) shows those in its own.
void Fill(painter::Terminal& terminal);
// The size the painter works to.
void Size(painter::Terminal& terminal, int columns, int rows);
// What to send once when the terminal is taken: the alternate character set made ready,
// where the terminal needs that.
painter::String Start();

}  // namespace terminal::description
