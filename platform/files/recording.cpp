// The recording on the host: a file the user names (never one that exists, unless it is a
// sound recording to add to), or the standard output; a whole cycle written in one piece,
// and a file that ends at a whole cycle whatever stops the writing. One run writes to a
// file at a time, and a run that recorded nothing leaves no file of its own behind.
#include "platform/files/recording.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "messages/escape.hpp"
#include "messages/exit_status.hpp"
#include "messages/messages.hpp"
#include "platform/files.hpp"
#include "platform/files/read_through.hpp"
#include "platform/timing.hpp"
#include "recording/csv.hpp"

namespace recording {

namespace {

constexpr int kClosed = -1;
static_assert(Output{}.fd == kClosed);
// How often a FIFO is tried for a reader: a reader that comes is met within this.
constexpr unsigned kReaderLookMs = 50;

// What the file holds, or should hold, in words: "this run's cycles 1 to 8", "its 2
// cycles from before and this run's cycle 1", ...
std::string Holds(const Recording& r) {
  std::string run;
  if (r.out.lastCycle == 1) run = "this run's cycle 1";
  if (r.out.lastCycle > 1) run = "this run's cycles 1 to " + std::to_string(r.out.lastCycle);
  std::string before = r.out.before == 1
                           ? "its 1 cycle from before"
                           : "its " + std::to_string(r.out.before) + " cycles from before";
  if (r.out.before == 0)
    return run.empty() ? (r.out.headerOnly ? "its header alone" : "nothing") : run;
  return run.empty() ? before : before + " and " + run;
}

int Refuse(const Recording& r, const char* why) {
  messages::Error("cannot record to '%s': %s", escape::Text(r.file).c_str(), why);
  return 2;
}

int CannotOpen(const Recording& r, const char* why) {
  messages::Error("cannot record to '%s': %s", escape::Text(r.file).c_str(), why);
  return 1;
}

int CannotOpen(const Recording& r, int error) {
  messages::Error("cannot record to '%s': %s; check the name and that you may write there",
                  escape::Text(r.file).c_str(), std::strerror(error));
  return 1;
}

int Close(Recording& r, int status) {
  files::Close(r.out.fd);
  r.out.fd = kClosed;
  return status;
}

// What to do with a file that is not a recording to add to: keep its whole cycles, where
// it has any, or record to a new file.
void Advice(const read_through::Outcome& found, char* advice, std::size_t size) {
  if (found.wholeLines > 1)
    std::snprintf(advice, size,
                  "its first %d lines are whole cycles: keep those (head -n %d), or record to a "
                  "new file",
                  found.wholeLines, found.wholeLines);
  else
    std::snprintf(advice, size, "it holds no whole cycle: record to a new file");
}

// A long recording takes seconds to read through: an ending signal meanwhile is answered
// every few thousand rows, as a pause answers it.
void AnswerEnding(const csv::Row&, void* rows) {
  constexpr std::uint64_t kRowsBetween = 4096;
  auto& count = *static_cast<std::uint64_t*>(rows);
  if (++count % kRowsBetween == 0) timing::Sleep(0);
}

// Before the run starts, with the file held: it must be a recording read through to its
// end as a replay reads it, whole cycles only, written as this run would write it, or it
// is left untouched. An empty file is a recording not yet begun.
int CheckAppend(Recording& r) {
  if (files::Seek(r.out.fd, 0, SEEK_SET) != 0) return Close(r, CannotOpen(r, errno));
  std::uint64_t rows = 0;
  read_through::Outcome found = read_through::Read(r.out.fd, AnswerEnding, &rows, 0);
  if (found.found == read_through::Found::kUnreadable) return Close(r, CannotOpen(r, found.error));
  if (found.empty) {
    r.out.headerDue = true;
    return exit_status::kRun;
  }
  // A header alone is a recording not yet begun, as an empty file is, when it is written as
  // this run writes one.
  r.out.headerOnly = found.reader.header && found.rows == 0 && found.reader.line == 1;
  if (r.out.headerOnly) found.found = read_through::Found::kSound;
  r.out.before = found.rows / read_through::kCycleRows;
  r.out.base = found.reader.cycle.reading.base;
  std::string name = escape::Text(r.file);
  char advice[160];
  Advice(found, advice, sizeof advice);
  if (found.found != read_through::Found::kSound) {
    messages::Error("cannot record to '%s': it is not a recording to add to (%s); %s", name.c_str(),
                    found.reader.error, advice);
    return Close(r, 2);
  }
  const char* why = csv::RefuseToAppend(found.reader);
  // A header alone names no card, so any card may begin it.
  if (why == nullptr && !r.out.headerOnly && std::strcmp(found.reader.cycle.label, r.label) != 0) {
    messages::Error(
        "cannot record to '%s': it is a recording of the card labelled '%s', not '%s'; record "
        "each card to a file of its own",
        name.c_str(), escape::Text(found.reader.cycle.label).c_str(),
        escape::Text(r.label).c_str());
    return Close(r, 2);
  }
  if (why == nullptr) return exit_status::kRun;
  // A line end missing at the end is mended by keeping the whole cycles; other line ends,
  // a mark or the older format are the whole file's.
  if (found.reader.ended) std::snprintf(advice, sizeof advice, "record to a new file");
  if (std::strstr(why, "record to a new file") != nullptr)
    messages::Error("cannot record to '%s': %s", name.c_str(), why);
  else
    messages::Error("cannot record to '%s': %s; %s", name.c_str(), why, advice);
  return Close(r, 2);
}

// One run records to a file at a time, for the whole run: the lock goes with the file's
// descriptor, so it ends with the process however that ends. A file system that keeps no
// locks is recorded to without one.
int Lock(Recording& r) {
  if (files::Lock(r.out.fd, LOCK_EX | LOCK_NB) == 0) return exit_status::kRun;
  int error = errno;
  if (error == ENOLCK || error == EOPNOTSUPP || error == EINVAL) return exit_status::kRun;
  if (error != EWOULDBLOCK) return Close(r, CannotOpen(r, error));
  messages::Error(
      "cannot record to '%s': it is being recorded to by another run; wait for that run to "
      "end, or give another name",
      escape::Text(r.file).c_str());
  return Close(r, 1);
}

// A FIFO without a reader refuses a writer that will not wait; the wait for one is a
// sleep that an ending signal cuts short.
int OpenOther(const Recording& r) {
  for (;;) {
    int fd = files::Open(r.file, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
    if (errno != ENXIO) return -1;
    timing::Sleep(kReaderLookMs);
  }
}

// "dir" of "dir/card.csv"; "." of "card.csv".
std::string DirectoryOf(const char* name) {
  std::string path(name);
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The name /proc gives an open file; in a buffer of the caller's, as the scan asks for no
// memory once under way.
struct ProcPath {
  explicit ProcPath(int fd) { std::snprintf(text, sizeof text, "/proc/self/fd/%d", fd); }
  const char* c_str() const { return text; }
  char text[32];
};

// A new recording is made without a name in its folder, and named once it holds its first
// whole cycle: a run killed before that (kill -9 included) leaves nothing under the name.
// -1 with errno EOPNOTSUPP where the file system cannot make such a file, or there is no
// /proc to name it through: the file is then made with its name at once.
int OpenUnnamed(const Recording& r) {
  int fd =
      files::Open(DirectoryOf(r.file).c_str(), O_TMPFILE | O_WRONLY | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0 && (errno == EISDIR || errno == EINVAL)) errno = EOPNOTSUPP;
  if (fd >= 0 && files::Access(ProcPath(fd).c_str(), F_OK, 0) != 0) {
    files::Close(fd);
    fd = -1;
    errno = EOPNOTSUPP;
  }
  return fd;
}

// The recording takes its name, synced first, so that under the name there is never less
// than a whole cycle, even after a crash. Never over another file: one that took the name
// since the run began keeps it. 0, or the error, with the step that failed in `step`.
int TakeName(Recording& r, const char*& step) {
  step = "syncing";
  if (files::Sync(r.out.fd) != 0) return errno;
  step = "naming";
  if (files::Link(ProcPath(r.out.fd).c_str(), r.out.name) != 0) return errno;
  struct stat named;
  if (files::OpenStat(r.out.fd, &named) == 0) {
    r.out.device = named.st_dev;
    r.out.inode = named.st_ino;
  }
  r.out.unnamed = false;
  return 0;
}

// A new file is made by this run, never through a symbolic link; an existing regular file
// is only ever added to, and only with --append; a device or a pipe is written as it is.
// The writes to a pipe or a device do not block, so that a signal is answered however
// stalled its reader.
int OpenFile(Recording& r) {
  struct stat st;
  bool exists = files::Stat(r.file, &st) == 0;
  int error = errno;
  struct stat link;
  if (!exists && error == ENOENT && files::LinkStat(r.file, &link) == 0 && S_ISLNK(link.st_mode))
    return CannotOpen(
        r, "it is a symbolic link to a missing file; give the name of the file itself, or another");
  if (!exists && error != ENOENT) return CannotOpen(r, error);
  bool regular = !exists || S_ISREG(st.st_mode);
  if (exists && regular && !r.append)
    return Refuse(r, "the file exists; give --append to add to it, or another name");
  int fd = !regular ? OpenOther(r)
           : exists ? files::Open(r.file, O_RDWR | O_APPEND | O_CLOEXEC)
                    : OpenUnnamed(r);
  r.out.unnamed = fd >= 0 && !exists;
  if (fd < 0 && !exists && errno == EOPNOTSUPP)
    fd = files::Open(r.file, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return CannotOpen(r, errno);
  r.out.fd = fd;
  r.out.name = r.file;
  r.out.regular = regular;
  r.out.created = !exists;
  if (!regular) {
    r.out.headerDue = true;
    return exit_status::kRun;
  }
  // From here an ending that cuts the run short cuts the file back to no less than this.
  r.out.whole = r.out.left = files::Seek(fd, 0, SEEK_END);
  struct stat opened;
  if (files::OpenStat(fd, &opened) == 0) {
    r.out.device = opened.st_dev;
    r.out.inode = opened.st_ino;
  }
  int status = Lock(r);
  if (status == exit_status::kRun && exists) status = CheckAppend(r);
  if (status != exit_status::kRun) return status;
  r.out.headerDue = r.out.headerDue || !exists;
  return exit_status::kRun;
}

// A write that would block waits for its reader, which a signal cuts short: the write is
// abandoned and the run ends.
bool WriteAll(const Recording& r, const char* data, std::size_t length, int& error,
              std::size_t& written) {
  while (length > 0) {
    ssize_t n = files::Write(r.out.fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      timing::AwaitOutput(r.out.fd);
      continue;
    }
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      return false;
    }
    data += n;
    written += static_cast<std::size_t>(n);
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// Half a cycle, or half a row, is taken back: the file ends at its last whole cycle. A
// device or a pipe cannot be cut back, and neither can a file that refuses even that: it is
// still a file, synced and closed as one, and why it refused is kept to be said. False
// where it refused.
bool CutBack(Recording& r) {
  if (!r.out.regular) return true;
  if (files::Truncate(r.out.fd, r.out.whole) != 0) {
    r.out.cutFailed = errno;
    return false;
  }
  // The standard output's offset is shared with whoever writes there next (2>&1).
  files::Seek(r.out.fd, r.out.whole, SEEK_SET);
  r.out.left = r.out.whole;
  return true;
}

// A reader that went away (a pipe it closed, as `| head` does) sent the program SIGPIPE
// with the failed write, and a file-size limit (ulimit -f) sends SIGXFSZ. Where that signal
// is caught, it ends the program at the next wait, quietly and with its own status, as it
// would any other writer; only where it is ignored is the write a failure to report.
bool SignalComing(int error) {
  int signal = error == EPIPE ? SIGPIPE : error == EFBIG ? SIGXFSZ : 0;
  struct sigaction now {};
  return signal != 0 && sigaction(signal, nullptr, &now) == 0 && now.sa_handler != SIG_IGN;
}

// A file cut back holds what it held; a pipe or a device that took part of the cycle ends
// in the middle of a row, which cannot be taken back.
// What the file holds is said only once the disk has it: a file that cannot be synced after
// the failure is said to hold it at most.
void ReportFailure(Recording& r, int error, bool cut, int syncFailed) {
  std::string name = escape::Text(r.out.name);
  const char* reason = std::strerror(error);
  std::string cutShort = ", and its last row is cut short (";
  cutShort += r.out.cutFailed != 0
                  ? std::string("it could not be cut back: ") + std::strerror(r.out.cutFailed) + ")"
                  : "a pipe cannot be cut back)";
  std::string unsynced = syncFailed == 0 ? ""
                                         : std::string("; syncing it failed too (") +
                                               std::strerror(syncFailed) +
                                               "), so the disk may hold less: check it (dmesg)";
  std::string tailText = (cut ? cutShort : "") + unsynced;
  const char* tail = tailText.c_str();
  r.out.failed = true;
  if (r.out.lastCycle == 0 && r.out.created)
    messages::Error("writing '%s' failed: %s; nothing was recorded, and the file is removed",
                    name.c_str(), reason);
  else if (r.out.lastCycle == 0 && (r.out.before > 0 || r.out.headerOnly))
    messages::Error("writing '%s' failed: %s; it is as it was before this run, with %s%s",
                    name.c_str(), reason, Holds(r).c_str(), unsynced.c_str());
  else if (r.out.lastCycle == 0)
    messages::Error("writing '%s' failed: %s; it holds no whole cycle%s", name.c_str(), reason,
                    tail);
  else if (r.out.before == 0)
    messages::Error("writing '%s' failed: %s; the last whole cycle it holds is cycle %u%s",
                    name.c_str(), reason, static_cast<unsigned>(r.out.lastCycle), tail);
  else
    messages::Error("writing '%s' failed: %s; it holds %s%s", name.c_str(), reason,
                    Holds(r).c_str(), tail);
}

// A file-size limit (ulimit -f) ends the run by SIGXFSZ at the next wait: said here, as the
// signal's own status says little.
void ReportLimit(const Recording& r, std::uint32_t cycle) {
  messages::Error(
      "writing '%s' went past the file-size limit (ulimit -f) at cycle %u: the run ends by "
      "SIGXFSZ, and the file holds %s; raise the limit, or record shorter runs",
      escape::Text(r.out.name).c_str(), static_cast<unsigned>(cycle), Holds(r).c_str());
}

// How another program changed the file since the last cycle, or nullptr when it is the one
// this run opened, as long as this run left it. Read from the open file and its name: the
// file deleted (its folder too) has no link left; another file renamed over it stands
// under the name; a cut or an addition shows in its size.
const char* Changed(const Recording& r, off_t& size) {
  struct stat open, named;
  if (files::OpenStat(r.out.fd, &open) != 0) return nullptr;
  size = open.st_size;
  bool there = files::Stat(r.out.name, &named) == 0;
  bool same = there && named.st_dev == r.out.device && named.st_ino == r.out.inode;
  if (open.st_nlink == 0 && there) return "another file took its name, and what it held is lost";
  if (open.st_nlink == 0) return "the file was deleted by another program, with what it held";
  if (!same) return "the file was moved from its name by another program";
  if (size < r.out.left) return "the file was cut";
  if (size > r.out.left) return "the file was written to by another program";
  return nullptr;
}

// The file is no longer the run's to write: said once, and left as it is. `when` says when
// that was found.
bool StillOurs(Recording& r, const char* when, std::uint32_t cycle) {
  if (!r.out.regular || r.out.fd == STDOUT_FILENO || r.out.lost || r.out.unnamed)
    return !r.out.lost;
  off_t size = 0;
  const char* how = Changed(r, size);
  if (how == nullptr) return true;
  r.out.lost = r.out.failed = true;
  std::string name = escape::Text(r.out.name);
  char cut[96] = "";
  if (std::strcmp(how, "the file was cut") == 0)
    std::snprintf(cut, sizeof cut, " to %lld bytes by another program, and %s is lost",
                  static_cast<long long>(size), size == 0 ? "all it held" : "its end");
  messages::Error(
      "recording to '%s' stopped %s cycle %u: %s%s; record again, to a name no other program "
      "uses",
      name.c_str(), when, static_cast<unsigned>(cycle), how, cut);
  return false;
}

void RestoreStandardOutput(Recording& r) {
  if (r.out.flagsBefore >= 0) files::SetFlags(STDOUT_FILENO, r.out.flagsBefore);
  r.out.flagsBefore = -1;
}

// A pipe or a terminal as standard output is written without blocking too. Its flags
// belong to an open file that others may share (the shell's, a pipeline's), so they are
// put back when the recording ends.
void UseStandardOutput(Recording& r) {
  r.out.fd = STDOUT_FILENO;
  r.out.headerDue = true;
  struct stat st;
  if (files::OpenStat(STDOUT_FILENO, &st) != 0) return;
  if (S_ISREG(st.st_mode)) {
    // A file (> r.out.csv) is cut back to its last whole cycle as --record's is; one added to
    // (>> log) no further than where this run began, at its end.
    int flags = files::Flags(STDOUT_FILENO);
    off_t at =
        files::Seek(STDOUT_FILENO, 0, flags >= 0 && (flags & O_APPEND) ? SEEK_END : SEEK_CUR);
    r.out.regular = at >= 0;
    r.out.whole = at;
    return;
  }
  int flags = files::Flags(STDOUT_FILENO);
  if (flags < 0 || (flags & O_NONBLOCK)) return;
  if (files::SetFlags(STDOUT_FILENO, flags | O_NONBLOCK) == 0) r.out.flagsBefore = flags;
}

}  // namespace

void Name(Recording& r, const char* card) {
  std::snprintf(r.label, sizeof r.label, "%s", card != nullptr ? card : "");
}

int Open(Recording& r, const char* file, bool append, bool standardOutput) {
  r.out = Output{};
  r.ended = false;
  r.file = file;
  r.append = append;
  if (r.file != nullptr) return OpenFile(r);
  if (standardOutput) UseStandardOutput(r);
  return exit_status::kRun;
}

void Begin(Recording& r) {
  r.startMicros = timing::NowMicros();
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  r.startTime = static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                static_cast<std::uint64_t>(now.tv_nsec / 1000000);
  std::uint32_t random = 0;
  // Where the kernel gives no random bytes, the clock's nanoseconds stand in for them.
  if (getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
    random = static_cast<std::uint32_t>(now.tv_nsec);
  csv::RunId(r.startTime, static_cast<long>(getpid()), random, r.run);
}

namespace {

// The cycle's rows into `r.rows`, and the time of day each gives its reading into `times`;
// the length of the rows.
std::size_t Format(Recording& r, const kestrawl::Cycle& cycle, std::uint64_t* times) {
  std::size_t used = 0;
  for (int i = 0; i < cycle.count && used + csv::kLineSize <= sizeof r.rows; ++i) {
    csv::Row row;
    row.millis = (cycle.micros[i] - r.startMicros) / 1000;
    row.time = r.startTime + row.millis;
    std::memcpy(row.run, r.run, sizeof row.run);
    std::memcpy(row.label, r.label, sizeof row.label);
    row.cycle = cycle.number;
    row.reading = cycle.readings[i];
    used += csv::Format(row, r.rows + used);
    times[i] = row.time;
  }
  return used;
}

// What became of a cycle's rows.
enum class Wrote {
  kHeld,     // in the recording
  kDropped,  // not written, or cut short by a signal on its way: no failure of the write
  kFailed,   // reported
};

Wrote WriteRows(Recording& r, std::size_t length, std::uint32_t cycle) {
  if (!StillOurs(r, "before", cycle)) return Wrote::kDropped;
  int error = 0;
  std::size_t header = 0, rows = 0;  // the bytes written of each
  bool written =
      (!r.out.headerDue || WriteAll(r, csv::Header(), std::strlen(csv::Header()), error, header)) &&
      WriteAll(r, r.rows, length, error, rows);
  r.out.left = r.out.whole + static_cast<off_t>(header + rows);
  if (!written && SignalComing(error)) {
    if (error == EFBIG) ReportLimit(r, cycle);
    // Taken at once: after the last cycle no other wait would come to take it.
    timing::Sleep(0);
    return Wrote::kDropped;
  }
  if (!written) {
    bool cut = CutBack(r);
    // Standard error may share the standard output's open file, and its flags.
    RestoreStandardOutput(r);
    int syncFailed = 0;
    if (r.out.regular && !(r.out.created && r.out.lastCycle == 0) && files::Sync(r.out.fd) != 0) {
      syncFailed = errno;
      r.out.syncFailed = true;
    }
    ReportFailure(r, error, (!r.out.regular || !cut) && rows > 0, syncFailed);
    return Wrote::kFailed;
  }
  if (r.out.unnamed) {
    const char* step = "";
    if (int failed = TakeName(r, step); failed != 0) {
      // Nothing is under the name: the run has recorded nothing.
      r.out.failed = true;
      std::string name = escape::Text(r.out.name);
      if (failed == EEXIST)
        messages::Error(
            "cannot record to '%s': another program made a file of that name since the run "
            "began, which is left as it is; nothing was recorded: record again, to another name",
            name.c_str());
      else
        messages::Error(
            "%s '%s' after its first cycle failed: %s; nothing was recorded: check the disk "
            "(dmesg), then record again",
            step, name.c_str(), std::strerror(failed));
      return Wrote::kFailed;
    }
  }
  r.out.headerDue = false;
  r.out.lastCycle = cycle;
  if (r.out.regular) r.out.whole = r.out.left = files::Seek(r.out.fd, 0, SEEK_CUR);
  return Wrote::kHeld;
}

}  // namespace

bool Write(Recording& r, const kestrawl::Cycle& cycle, Held held, void* context) {
  if (cycle.count == 0) return true;
  bool open = r.out.fd != kClosed;
  std::uint64_t times[kestrawl::kCycleReadings] = {};
  std::size_t length = 0;
  if (open) {
    length = Format(r, cycle, times);
    r.out.handed = cycle.number;
  } else {
    // Kept nowhere (a verdict alone), the readings still have the times of day a row
    // would have given them, so that the verdict says when the run was.
    for (int i = 0; i < cycle.count; ++i)
      times[i] = r.startTime + (cycle.micros[i] - r.startMicros) / 1000;
  }
  // A file's cycles are known from what it holds; a pipe's reader takes what it takes.
  bool inAFile = open && r.out.regular;
  if (!inAFile) held(cycle, times, context);
  if (!open) return true;
  Wrote wrote = WriteRows(r, length, cycle.number);
  if (inAFile && wrote == Wrote::kHeld) held(cycle, times, context);
  return wrote != Wrote::kFailed;
}

bool SameCard(Recording& r, std::uint16_t base) {
  if (r.out.fd == kClosed || r.out.before == 0 || base == r.out.base) return true;
  messages::Error(
      "cannot record to '%s': it is a recording of the card at %X, and this run scans the card "
      "at %X; a recording holds one card: record this one to a new file",
      escape::Text(r.file).c_str(), static_cast<unsigned>(r.out.base), static_cast<unsigned>(base));
  files::Close(r.out.fd);
  r.out.fd = kClosed;
  return false;
}

namespace {

// A file that could not be cut back at the end of the run: said with what it holds, the
// bytes past its last whole cycle included, and whether the disk has even that.
void ReportCut(Recording& r, int error, int syncFailed) {
  r.out.failed = true;
  struct stat st;
  bool past = files::OpenStat(r.out.fd, &st) != 0 || st.st_size > r.out.whole;
  std::string holds = Holds(r);
  if (past)
    holds += holds == "nothing" ? " whole, and part of a row" : ", and part of a row after it";
  std::string unsynced = syncFailed == 0
                             ? ""
                             : std::string("; syncing it failed too (") +
                                   std::strerror(syncFailed) + "), so the disk may hold less";
  messages::Error(
      "cutting back '%s' to its last whole cycle failed: %s; it holds %s%s; check the disk "
      "(dmesg), then record again",
      escape::Text(r.out.name).c_str(), std::strerror(error), holds.c_str(), unsynced.c_str());
}

// The last step of a file: cut back to its last whole cycle, synced, where it holds a cycle,
// and closed, each checked whatever failed before it, as a file not on disk is a recording
// lost; a failure already said is not said again.
void Finish(Recording& r, int cutFailed) {
  bool ours = r.out.fd != STDOUT_FILENO;
  int error = 0;
  const char* step = "syncing";
  // Synced wherever it holds anything, a cut back after a failure included; a sync that
  // failed and was said is not said again, but a close that fails still is.
  bool holds = r.out.lastCycle > 0 || r.out.before > 0 || r.out.headerOnly || cutFailed != 0;
  int syncFailed = 0;
  if (r.out.regular && holds && files::Sync(r.out.fd) != 0) syncFailed = errno;
  if (cutFailed != 0) ReportCut(r, cutFailed, syncFailed);
  if (syncFailed != 0 && !r.out.syncFailed && cutFailed == 0) error = syncFailed;
  if (ours && files::Close(r.out.fd) != 0 && error == 0) {
    error = errno;
    step = "closing";
  }
  if (error == 0) return;
  r.out.failed = true;
  messages::Error(
      "%s '%s' failed: %s; the recording may not be on disk as it should be, with %s; check "
      "the disk (dmesg), then record again",
      step, escape::Text(r.out.name).c_str(), std::strerror(error), Holds(r).c_str());
}

}  // namespace

bool End(Recording& r) {
  if (r.ended) return !r.out.failed;
  r.ended = true;
  RestoreStandardOutput(r);
  if (r.out.fd == kClosed) return !r.out.failed;
  if (r.out.regular) StillOurs(r, "after", r.out.handed);
  if (r.out.lost) {
    // Another program's now: neither cut, nor removed, nor synced.
    if (r.out.fd != STDOUT_FILENO) files::Close(r.out.fd);
  } else {
    // A write cut short by the end of the run (a signal, a file-size limit) is taken back; a
    // file that refused that after a failed write has said so with the failure.
    bool saidBefore = r.out.cutFailed != 0;
    int cutFailed = CutBack(r) || saidBefore ? 0 : r.out.cutFailed;
    // A run that recorded no whole cycle (no terminal, ESC at once, a first write that
    // failed) leaves no file of its own behind to be refused next time; the name is let go
    // while the file is still held, so that no other run's file is removed.
    bool removed = r.out.created && r.out.lastCycle == 0;
    if (removed && !r.out.unnamed) files::Unlink(r.out.name);
    Finish(r, removed ? 0 : cutFailed);
  }
  r.out.fd = kClosed;
  return !r.out.failed;
}

}  // namespace recording
