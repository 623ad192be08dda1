/*
 * Bytes are appended to a nameless temporary file and later handed back by offset, in pieces, to a
 * sink. Open comes first and clears the size and the error of any earlier use. The first failed
 * write is kept in `error_` and turns away later appends, so a caller may write on and ask Failed
 * once at the end.
 */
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

// A file without a name where the file system makes one, else one named and at once
// unnamed.
int Unnamed(const std::string& directory) {
  int made = files::Open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Only these two errors mean that O_TMPFILE is not supported here; any other, such as no
  // permission, goes back in errno for Open to report.
  if (made >= 0 || (errno != EOPNOTSUPP && errno != EISDIR)) return made;
  std::string name = directory + "/kestrawl-page.XXXXXX";
  made = files::MakeTemporary(name.data(), O_CLOEXEC);
  if (made >= 0) files::Unlink(name.c_str());
  return made;
}

}  // namespace

void Spool::Report(int reason) {
  if (reported_) return;
  reported_ = true;
  messages::Error(
      "cannot keep the cards' pages in '%s' until the table is written: %s; set TMPDIR to a "
      "directory with room that you may write to",
      escape::Text(directory_.c_str()).c_str(), std::strerror(reason));
}

bool Spool::Open() {
  const char* tmp = std::getenv("TMPDIR");
  directory_ = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
  size_ = 0;
  error_ = 0;
  reported_ = false;
  fd_ = Unnamed(directory_);
  if (fd_ >= 0) return true;
  Report(errno);
  return false;
}

bool Spool::Write(const char* data, std::size_t length, void* spool) {
  return static_cast<Spool*>(spool)->Append(data, length);
}

bool Spool::Append(const char* data, std::size_t length) {
  while (length > 0 && error_ == 0) {
    ssize_t n = files::WriteAt(fd_, data, length, static_cast<off_t>(size_));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of nothing sets no errno, so it is taken as a full disk.
      error_ = n < 0 ? errno : ENOSPC;
      break;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
    size_ += static_cast<std::uint64_t>(n);
  }
  return error_ == 0;
}

bool Spool::Failed() {
  if (error_ != 0) Report(error_);
  return error_ != 0;
}

// 150000 bytes go out as 65536, 65536 and 18928 when no read falls short.
bool Spool::Copy(std::uint64_t at, std::uint64_t length,
                 bool (*sink)(const char*, std::size_t, void*), void* context) {
  char bytes[64 * 1024];
  while (length > 0) {
    std::size_t want = length < sizeof bytes ? static_cast<std::size_t>(length) : sizeof bytes;
    ssize_t n = files::ReadAt(fd_, bytes, want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The file ended before the range did.
      error_ = n < 0 ? errno : EIO;
      Report(error_);
      return false;
    }
    // A sink that stops leaves `error_` alone, so Failed does not blame the spool.
    if (!sink(bytes, static_cast<std::size_t>(n), context)) return false;
    at += static_cast<std::uint64_t>(n);
    length -= static_cast<std::uint64_t>(n);
  }
  return true;
}

void Spool::Close() {
  if (fd_ >= 0) files::Close(fd_);
  fd_ = -1;
}

}  // namespace spool
