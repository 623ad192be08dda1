// The host's file calls as the system makes them: each one the call of its name, nothing
// more, so that what a caller checks is the system's answer.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/files.hpp"

namespace files {

// `mode` matters only when the flags create a file (O_CREAT or O_TMPFILE), and the umask is taken
// from it.
int Open(const char* path, int flags, mode_t mode) {
  return open(path, flags, mode);
}

int Close(int fd) {
  return close(fd);
}

ssize_t Read(int fd, void* data, std::size_t length) {
  return read(fd, data, length);
}

ssize_t Write(int fd, const void* data, std::size_t length) {
  return write(fd, data, length);
}

// Leaves the descriptor's own offset where it was, so several threads can read through one
// descriptor at once.
ssize_t ReadAt(int fd, void* data, std::size_t length, off_t at) {
  return pread(fd, data, length, at);
}

ssize_t WriteAt(int fd, const void* data, std::size_t length, off_t at) {
  return pwrite(fd, data, length, at);
}

off_t Seek(int fd, off_t offset, int whence) {
  return lseek(fd, offset, whence);
}

int Sync(int fd) {
  return fsync(fd);
}

int Truncate(int fd, off_t length) {
  return ftruncate(fd, length);
}

int Stat(const char* path, struct stat* st) {
  return stat(path, st);
}

int LinkStat(const char* path, struct stat* st) {
  return lstat(path, st);
}

int OpenStat(int fd, struct stat* st) {
  return fstat(fd, st);
}

int Lock(int fd, int operation) {
  return flock(fd, operation);
}

int Flags(int fd) {
  return fcntl(fd, F_GETFL);
}

int SetFlags(int fd, int flags) {
  return fcntl(fd, F_SETFL, flags);
}

int ChangeMode(int fd, mode_t mode) {
  return fchmod(fd, mode);
}

// With `flags` 0 the real user is checked; AT_EACCESS asks for the effective one, which is what
// opening a file goes by.
int Access(const char* path, int mode, int flags) {
  return faccessat(AT_FDCWD, path, mode, flags);
}

int Unlink(const char* path) {
  return unlink(path);
}

int Rename(const char* from, const char* to) {
  return std::rename(from, to);
}

// Following the link is what lets /proc/self/fd/N give a name to the open file itself. Unlike
// Rename, it fails with EEXIST where `to` exists.
int Link(const char* from, const char* to) {
  return linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
}

// `pattern` must be writable and end in XXXXXX, which is overwritten with the name chosen.
int MakeTemporary(char* pattern, int flags) {
  return mkostemp(pattern, flags);
}

}  // namespace files
