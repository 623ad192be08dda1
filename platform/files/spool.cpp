#include "platform/files/spool.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "messages/escape.hpp"
#include "messages/messages.hpp"
#include "platform/files.hpp"

namespace spool {

namespace {

int fd = -1;
std::uint64_t size = 0;
int error = 0;  // of the first write that failed
bool reported = false;
std::string directory;

void Report(int reason) {
  if (reported) return;
  reported = true;
  messages::Error(
      "cannot keep the cards' pages in '%s' until the table is written: %s; set TMPDIR to a "
      "directory with room that you may write to",
      escape::Text(directory.c_str()).c_str(), std::strerror(reason));
}

// A file without a name where the file system makes one, else one named and at once
// unnamed.
int Unnamed() {
  int made = files::Open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (made >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return made;
  std::string name = directory + "/kestrawl-page.XXXXXX";
  made = files::MakeTemporary(name.data(), O_CLOEXEC);
  if (made >= 0) files::Unlink(name.c_str());
  return made;
}

}  // namespace

bool Open() {
  const char* tmp = std::getenv("TMPDIR");
  directory = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
  size = 0;
  error = 0;
  reported = false;
  fd = Unnamed();
  if (fd >= 0) return true;
  Report(errno);
  return false;
}

bool Write(const char* data, std::size_t length, void*) {
  while (length > 0 && error == 0) {
    ssize_t n = files::WriteAt(fd, data, length, static_cast<off_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      break;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
    size += static_cast<std::uint64_t>(n);
  }
  return error == 0;
}

std::uint64_t Size() {
  return size;
}

bool Failed() {
  if (error != 0) Report(error);
  return error != 0;
}

bool Copy(std::uint64_t at, std::uint64_t length, bool (*sink)(const char*, std::size_t, void*)) {
  char bytes[64 * 1024];
  while (length > 0) {
    std::size_t want = length < sizeof bytes ? static_cast<std::size_t>(length) : sizeof bytes;
    ssize_t n = files::ReadAt(fd, bytes, want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Report(n < 0 ? errno : EIO);
      return false;
    }
    if (!sink(bytes, static_cast<std::size_t>(n), nullptr)) return false;
    at += static_cast<std::uint64_t>(n);
    length -= static_cast<std::uint64_t>(n);
  }
  return true;
}

void Close() {
  if (fd >= 0) files::Close(fd);
  fd = -1;
}

}  // namespace spool
