// Where the page goes: the standard output, or a file the user names. A file is written
// unnamed in its own directory and given its name only once the whole page is written, so
// a failed write, or a run ended by a signal, never leaves half a page nor a file beside
// it, nor takes away a page that was there before. Where the file system cannot make an
// unnamed file, the page is written under a temporary name beside it, which an ending
// signal (SIGINT, SIGTERM, SIGHUP) removes. A symbolic link is refused rather than
// replaced by the page; a name that is not a regular file (a device, a pipe, or a link
// to one) is written to as it is. A page that exists is replaced only where the user may
// write it, and keeps its permissions.
#pragma once

#include <cstddef>

#include "messages/exit_status.hpp"

namespace page_file {

// Opens where the page goes: `name`, or the standard output for nullptr. Returns exit_status::kRun,
// or the exit status after a reported refusal: 2 for a name that is one of the `count` recordings
// the page is drawn from (`recordings`), which the page would replace, or a symbolic link, which
// it would replace as well; 1 for one that cannot be opened. `what` names the file in messages
// ("page", "summary").
int Open(const char* name, const char* const* recordings, int count, const char* what = "page");

// The refusals of Open alone, for a name checked before the recordings are read.
int Check(const char* name, const char* const* recordings, int count, const char* what);

// Writes part of the page; false when it fails (the reason is reported at Close).
bool Write(const char* data, std::size_t length, void* context);

// Ends the page: a file written whole takes its name. Returns 0, or 1 after a reported
// failure of any write, in which case nothing is left under the name or beside it.
int Close();

}  // namespace page_file
