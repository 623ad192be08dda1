// Where the page goes: the standard output, or a file the user names. A file is written
// under a temporary name in its own directory and renamed over the name only once the
// whole page is written, so a failed write never leaves half a page, nor takes away a page
// that was there before. A name that is not a regular file (a device, a pipe) is written
// to as it is.
#pragma once

#include <cstddef>

#include "platform/exit_status.hpp"

namespace page_file {

// Opens where the page goes: `name`, or the standard output for nullptr. Returns exit_status::kRun,
// or the exit status after a reported refusal: 2 for a name that is the recording the page is drawn
// from (`recording`), which the page would replace, 1 for one that cannot be opened.
int Open(const char* name, const char* recording);

// Writes part of the page; false when it fails (the reason is reported at Close).
bool Write(const char* data, std::size_t length, void* context);

// Ends the page: a file written whole takes its name. Returns 0, or 1 after a reported
// failure of any write, in which case nothing is left under the name or beside it.
int Close();

}  // namespace page_file
