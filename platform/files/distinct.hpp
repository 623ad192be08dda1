// The files of one run told apart by what they are, not by their names: an output that is
// the same file as another file of the run (an input it would replace, or another output
// it would write over) is refused before anything is read or written. Names are followed
// as opening them would follow them, through symbolic links and /dev/stdout alike, and the
// standard output stands for whatever it was opened on. Only regular files are compared: a
// terminal or a device taking two outputs loses no one's file.
#pragma once

namespace distinct {

struct File {
  const char* what;  // "the verdict (--verdict-json)", as a message names it
  const char* name;  // nullptr for the standard output
  bool output;       // written by the run; an input is only read
};

// Returns exit_status::kRun, or 2 after one line saying which output is which other file.
// An entry named nullptr is the standard output: give it only where the run writes there.
int Check(const File* files, int count);

}  // namespace distinct
