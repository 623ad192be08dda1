// The diagnostic console: the program as the technician meets it. It owns the start-up
// sequence, the start-up dialogue and the scan loop with its two tables, range menu and
// keys; the process entry only calls Main.
#pragma once

#include "card/card.hpp"

namespace kestrawl {

// The whole program: screen set-up, start-up dialogue, first range, then the scan loop
// until ESC. Returns the process exit status.
int Main();

// Scans until ESC: one cycle about every second, as the screen layout describes.
void ScanLoop();

// The start-up dialogue: asks for the base address (which may change `base`) and returns
// the address in force after it.
uint AskForBaseAddress();
// Writes the explanation of the two byte orders at the cursor.
void AskForStrictMode();
// Shows the identification line and the introduction, and waits for a key.
void ShowIntroduction();

}  // namespace kestrawl
