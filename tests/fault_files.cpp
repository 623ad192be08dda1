#include "tests/fault_files.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/files.hpp"

namespace fault_files {

namespace {

struct Fault {
  Call call = Call::kOpen;
  int error = 0;  // 0: the call is shortened, not failed
  int nth = 0;
  bool onward = false;
};

constexpr int kMostFaults = 4;
Fault faults[kMostFaults];
int faultCount = 0;
int counts[kCalls] = {};

// Counts the call; the fault due at it, or nullptr.
const Fault* Due(Call call) {
  int made = ++counts[static_cast<int>(call)];
  for (int i = 0; i < faultCount; ++i) {
    const Fault& f = faults[i];
    if (f.call == call && (made == f.nth || (f.onward && made > f.nth))) return &f;
  }
  return nullptr;
}

// Counts the call; true, with errno the fault's, when this one is to fail.
bool Fails(Call call) {
  const Fault* f = Due(call);
  if (f == nullptr || f->error == 0) return false;
  errno = f->error;
  return true;
}

// A read or a write: -1 when it is to fail; else how many of `length` bytes it moves, half
// of them (at least one) when it is shortened.
ssize_t Moves(Call call, std::size_t length) {
  const Fault* f = Due(call);
  if (f == nullptr) return static_cast<ssize_t>(length);
  if (f->error == 0) return static_cast<ssize_t>(length > 1 ? length / 2 : length);
  errno = f->error;
  return -1;
}

}  // namespace

const char* NameOf(Call call) {
  constexpr const char* kNames[kCalls] = {
      "open",        "close",     "read",      "write",  "pread",  "pwrite", "lseek",
      "fsync",       "ftruncate", "stat",      "lstat",  "fstat",  "flock",  "fcntl_getfl",
      "fcntl_setfl", "fchmod",    "faccessat", "unlink", "rename", "linkat", "mkostemp"};
  return kNames[static_cast<int>(call)];
}

void Fail(Call call, int error, int nth, bool onward) {
  if (faultCount == kMostFaults) std::abort();  // a test asking for more than it can have
  faults[faultCount++] = Fault{call, error, nth, onward};
}

void Shorten(Call call, int nth) {
  Fail(call, 0, nth);
}

void Clear() {
  faultCount = 0;
  for (int& count : counts) count = 0;
}

int Count(Call call) {
  return counts[static_cast<int>(call)];
}

}  // namespace fault_files

namespace files {

using fault_files::Call;
using fault_files::Fails;
using fault_files::Moves;

int Open(const char* path, int flags, mode_t mode) {
  return Fails(Call::kOpen) ? -1 : open(path, flags, mode);
}

// A close that fails has still let go of the descriptor, as close(2) does on Linux.
int Close(int fd) {
  if (!Fails(Call::kClose)) return close(fd);
  int error = errno;
  close(fd);
  errno = error;
  return -1;
}

ssize_t Read(int fd, void* data, std::size_t length) {
  ssize_t n = Moves(Call::kRead, length);
  return n < 0 ? -1 : read(fd, data, static_cast<std::size_t>(n));
}

ssize_t Write(int fd, const void* data, std::size_t length) {
  ssize_t n = Moves(Call::kWrite, length);
  return n < 0 ? -1 : write(fd, data, static_cast<std::size_t>(n));
}

ssize_t ReadAt(int fd, void* data, std::size_t length, off_t at) {
  ssize_t n = Moves(Call::kReadAt, length);
  return n < 0 ? -1 : pread(fd, data, static_cast<std::size_t>(n), at);
}

ssize_t WriteAt(int fd, const void* data, std::size_t length, off_t at) {
  ssize_t n = Moves(Call::kWriteAt, length);
  return n < 0 ? -1 : pwrite(fd, data, static_cast<std::size_t>(n), at);
}

off_t Seek(int fd, off_t offset, int whence) {
  return Fails(Call::kSeek) ? -1 : lseek(fd, offset, whence);
}

int Sync(int fd) {
  return Fails(Call::kSync) ? -1 : fsync(fd);
}

int Truncate(int fd, off_t length) {
  return Fails(Call::kTruncate) ? -1 : ftruncate(fd, length);
}

int Stat(const char* path, struct stat* st) {
  return Fails(Call::kStat) ? -1 : stat(path, st);
}

int LinkStat(const char* path, struct stat* st) {
  return Fails(Call::kLinkStat) ? -1 : lstat(path, st);
}

int OpenStat(int fd, struct stat* st) {
  return Fails(Call::kOpenStat) ? -1 : fstat(fd, st);
}

int Lock(int fd, int operation) {
  return Fails(Call::kLock) ? -1 : flock(fd, operation);
}

int Flags(int fd) {
  return Fails(Call::kFlags) ? -1 : fcntl(fd, F_GETFL);
}

int SetFlags(int fd, int flags) {
  return Fails(Call::kSetFlags) ? -1 : fcntl(fd, F_SETFL, flags);
}

int ChangeMode(int fd, mode_t mode) {
  return Fails(Call::kChangeMode) ? -1 : fchmod(fd, mode);
}

int Access(const char* path, int mode, int flags) {
  return Fails(Call::kAccess) ? -1 : faccessat(AT_FDCWD, path, mode, flags);
}

int Unlink(const char* path) {
  return Fails(Call::kUnlink) ? -1 : unlink(path);
}

int Rename(const char* from, const char* to) {
  return Fails(Call::kRename) ? -1 : std::rename(from, to);
}

int Link(const char* from, const char* to) {
  return Fails(Call::kLink) ? -1 : linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

int MakeTemporary(char* pattern, int flags) {
  return Fails(Call::kMakeTemporary) ? -1 : mkostemp(pattern, flags);
}

}  // namespace files
