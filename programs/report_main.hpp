// The page program's main, as a function: its process entry (report_entry.cpp) is this
// alone, so that a test can run the whole program in its own process, on its command line,
// and see its status and what it says.
#pragma once

namespace page_program {

// The program on `argv`; returns its exit status.
int Main(int argc, char** argv);

}  // namespace page_program
