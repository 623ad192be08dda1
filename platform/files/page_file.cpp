#include "platform/files/page_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/report.hpp"

namespace page_file {

namespace {

constexpr int kClosed = -1;

struct Output {
  int fd = kClosed;
  const char* name = "standard output";
  std::string temporary;  // the file written, renamed to `name` at the end; "" for none
  int error = 0;          // of the first write that failed
};

Output out;

void Report(int error) {
  report::Error("cannot write the page '%s': %s; check the name and that you may write there",
                out.name, std::strerror(error));
}

// "dir/.page.html.XXXXXX" beside "dir/page.html".
std::string TemporaryBeside(const char* name) {
  std::string path(name);
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + base + ".XXXXXX";
}

bool OpenTemporary() {
  out.temporary = TemporaryBeside(out.name);
  out.fd = mkostemp(out.temporary.data(), O_CLOEXEC);
  if (out.fd < 0) {
    int error = errno;
    out.temporary.clear();
    Report(error);
    return false;
  }
  // mkstemp makes the file for its owner alone; a page is made as any other file is.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(out.fd, 0666 & ~mask);
  return true;
}

}  // namespace

int Open(const char* name, const char* recording) {
  out = Output{};
  if (name == nullptr) {
    out.fd = STDOUT_FILENO;
    return exit_status::kRun;
  }
  out.name = name;
  struct stat st, drawn;
  bool exists = stat(name, &st) == 0;
  if (exists && stat(recording, &drawn) == 0 && st.st_dev == drawn.st_dev &&
      st.st_ino == drawn.st_ino) {
    report::Error("the page '%s' would replace the recording it is drawn from; name another file",
                  name);
    return 2;
  }
  if (exists && S_ISDIR(st.st_mode)) {
    Report(EISDIR);
    return 1;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    out.fd = open(name, O_WRONLY | O_CLOEXEC);
    if (out.fd < 0) Report(errno);
    return out.fd >= 0 ? exit_status::kRun : 1;
  }
  return OpenTemporary() ? exit_status::kRun : 1;
}

bool Write(const char* data, std::size_t length, void*) {
  while (length > 0 && out.error == 0) {
    ssize_t n = write(out.fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      out.error = n < 0 ? errno : ENOSPC;
      break;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return out.error == 0;
}

int Close() {
  if (out.fd == kClosed) return 1;
  if (out.error == 0 && !out.temporary.empty() && fsync(out.fd) != 0) out.error = errno;
  if (out.fd != STDOUT_FILENO && close(out.fd) != 0 && out.error == 0) out.error = errno;
  out.fd = kClosed;
  if (out.error == 0 && !out.temporary.empty() && std::rename(out.temporary.c_str(), out.name) != 0)
    out.error = errno;
  if (out.error != 0) {
    if (!out.temporary.empty()) unlink(out.temporary.c_str());
    Report(out.error);
    return 1;
  }
  return 0;
}

}  // namespace page_file
