// The host's file calls, every one the programs make on a file they read or write: the
// recording and its readers, the page, its file and its spool, the test bench's windows and
// the verdict's document. Each takes and returns what the system call of its name does (-1,
// or nullptr, with errno set, for a failure), so a caller checks it as it would that call.
// A link-time seam: the host's own calls (platform/files/posix.cpp, in the files library)
// in the programs; a test that links tests/fault_files.cpp instead can fail any call of a
// kind, or its Nth, with an errno of its choosing, in its own process.
#pragma once

#include <fcntl.h>  // the flags Open takes, as open(2) does
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace files {

// open(2), with `mode` for a file it makes.
int Open(const char* path, int flags, mode_t mode = 0);
// close(2).
int Close(int fd);

// read(2), write(2), pread(2), pwrite(2).
ssize_t Read(int fd, void* data, std::size_t length);
ssize_t Write(int fd, const void* data, std::size_t length);
ssize_t ReadAt(int fd, void* data, std::size_t length, off_t at);
ssize_t WriteAt(int fd, const void* data, std::size_t length, off_t at);

// lseek(2), fsync(2), ftruncate(2).
off_t Seek(int fd, off_t offset, int whence);
int Sync(int fd);
int Truncate(int fd, off_t length);

// stat(2) of a name, lstat(2) of a name without following its link, fstat(2) of an open
// file.
int Stat(const char* path, struct stat* st);
int LinkStat(const char* path, struct stat* st);
int OpenStat(int fd, struct stat* st);

// flock(2); fcntl(2)'s F_GETFL and F_SETFL; fchmod(2).
int Lock(int fd, int operation);
int Flags(int fd);
int SetFlags(int fd, int flags);
int ChangeMode(int fd, mode_t mode);

// faccessat(2) from the working directory; `flags` 0 or AT_EACCESS.
int Access(const char* path, int mode, int flags);

// unlink(2), rename(2), and linkat(2) from the working directory following `from`'s link
// (AT_SYMLINK_FOLLOW), which gives an unnamed file its name through /proc.
int Unlink(const char* path);
int Rename(const char* from, const char* to);
int Link(const char* from, const char* to);

// mkostemp(3): a new file under `pattern`, its XXXXXX replaced.
int MakeTemporary(char* pattern, int flags);

}  // namespace files
