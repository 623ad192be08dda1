// Where the page goes: the standard output, or a file the user names. A file is written
// unnamed in its own directory and given its name only once the whole page is written, so
// a failed write, or a run ended by a signal, never leaves half a page nor a file beside
// it, nor takes away a page that was there before. Where the file system cannot make an
// unnamed file, the page is written under a temporary name beside it, which an ending
// signal (SIGINT, SIGTERM, SIGHUP) removes. A symbolic link is refused rather than
// replaced by the page; a name that is not a regular file (a device, a pipe, or a link
// to one) is written to as it is. A page that exists is replaced only where the user may
// write it, and keeps its permissions. A page is an object of the program's, one a file
// it writes (the page, the summary); the temporary name an ending signal removes is the one
// thing module-wide, as the signal's handler must reach it. Every file call goes through
// the host's seam (platform/files.hpp).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "messages/exit_status.hpp"

namespace page_file {

// The refusals of Open alone, for a name checked before the recordings are read.
int Check(const char* name, const char* const* recordings, int count, const char* what);

class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens where the page goes: `name`, or the standard output for nullptr. Returns
  // exit_status::kRun, or the exit status after a reported refusal: 2 for a name that is one
  // of the `count` recordings the page is drawn from (`recordings`), which the page would
  // replace, or a symbolic link, which it would replace as well; 1 for one that cannot be
  // opened. `what` names the file in messages ("page", "summary").
  int Open(const char* name, const char* const* recordings, int count, const char* what = "page");

  // Writes part of the page: an html::Sink whose context is the File. False when it fails
  // (the reason is reported at Close).
  static bool Write(const char* data, std::size_t length, void* file);

  // Ends the page: a file written whole takes its name. Returns 0, or 1 after a reported
  // failure of any write, in which case nothing is left under the name or beside it.
  int Close();

  // Ends the page without giving it its name, after a failure said elsewhere (the sections
  // it was to hold were lost): nothing is left under the name or beside it, and nothing more
  // is said.
  void Drop();

  // How the page reaches its name.
  enum class Way { kAsItIs, kUnnamed, kNamed };

  // Where the page goes and how far it has come: page_file.cpp's alone.
  struct State {
    int fd = -1;
    const char* name = "standard output";
    const char* what = "page";
    Way way = Way::kAsItIs;
    std::string temporary;  // for kNamed, the file written, renamed to `name` at the end
    int error = 0;          // of the first write that failed
    mode_t mode = 0;        // the permissions of the page it replaces, which it keeps
  };

 private:
  State out_;
};

}  // namespace page_file
