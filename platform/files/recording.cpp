// The recording on the host: a file the user names (never one that exists, unless it is a
// recording to add to), or the standard output; a whole cycle written in one piece, and a
// file that ends at a whole cycle whatever stops the writing.
#include "platform/recording.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/exit_status.hpp"
#include "platform/files/csv.hpp"
#include "platform/report.hpp"
#include "platform/timing.hpp"

namespace recording {

namespace {

constexpr int kCycleRows = 2 * kestrawl::kChannels;
constexpr int kClosed = -1;

struct Output {
  int fd = kClosed;
  const char* name = "standard output";
  bool regular = false;  // a file that can be cut back and synced
  off_t whole = 0;       // where its last whole cycle ends
  bool headerDue = false;
  bool created = false;         // made by this run
  bool tried = false;           // a cycle was written, or tried
  std::uint32_t lastCycle = 0;  // the last cycle written whole, 0 for none yet
};

Target target;
Output out;
std::uint64_t startMicros = 0;
// One cycle's rows, kept until the cycle is whole: a fixed buffer, so that recording asks
// for no memory while the card is read.
char cycleText[kCycleRows * csv::kLineSize + csv::kLineSize];
std::size_t cycleUsed = 0;
std::uint32_t cycleNumber = 0;
bool ended = false;

// Whether the first line of an open file is the recording's header.
bool HasHeader(int fd) {
  const char* header = csv::Header();
  std::size_t length = std::strlen(header);
  char first[csv::kLineSize];
  ssize_t n = pread(fd, first, length, 0);
  return n == static_cast<ssize_t>(length) && std::memcmp(first, header, length) == 0;
}

int Refuse(const char* why) {
  report::Error("cannot record to '%s': %s", target.file, why);
  return 2;
}

int CannotOpen(int error) {
  report::Error("cannot record to '%s': %s; check the name and that you may write there",
                target.file, std::strerror(error));
  return 1;
}

// An existing regular file is never overwritten; a device or a pipe is written as it is.
int OpenFile() {
  struct stat st;
  bool exists = stat(target.file, &st) == 0;
  bool regular = !exists || S_ISREG(st.st_mode);
  if (exists && regular && !target.append)
    return Refuse("the file exists; give --append to add to it, or another name");
  int flags = O_CLOEXEC | (regular ? O_RDWR : O_WRONLY) | (exists ? 0 : O_CREAT | O_EXCL);
  int fd = open(target.file, flags, 0666);
  if (fd < 0) return CannotOpen(errno);
  out.fd = fd;
  out.name = target.file;
  out.regular = regular;
  out.created = !exists;
  if (exists && regular && lseek(fd, 0, SEEK_END) > 0) {
    if (!HasHeader(fd)) {
      close(fd);
      out.fd = kClosed;
      return Refuse(
          "it is not a recording (its first line is not the header); --append adds "
          "only to a recording");
    }
    out.whole = lseek(fd, 0, SEEK_END);
  } else {
    out.headerDue = true;
  }
  return exit_status::kRun;
}

bool WriteAll(const char* data, std::size_t length, int& error) {
  while (length > 0) {
    ssize_t n = write(out.fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : ENOSPC;
      return false;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

// Half a cycle, or half a row, is taken back: the file ends at its last whole cycle. A
// device or a pipe cannot be cut back, and neither can a file that refuses even that.
void CutBack() {
  if (out.regular && ftruncate(out.fd, out.whole) != 0) out.regular = false;
}

// A reader that went away (a pipe it closed, as `| head` does) sent the program SIGPIPE
// with the failed write. Where that signal is caught, it ends the program at the next wait,
// quietly and with its own status, as it would any pipeline's writer; only where it is
// ignored is the write a failure to report.
bool PipeSignalComing(int error) {
  struct sigaction now {};
  return error == EPIPE && sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler != SIG_IGN;
}

void ReportFailure(int error) {
  if (out.lastCycle == 0)
    report::Error("writing '%s' failed: %s; it holds no whole cycle", out.name,
                  std::strerror(error));
  else
    report::Error("writing '%s' failed: %s; the last whole cycle it holds is cycle %u", out.name,
                  std::strerror(error), static_cast<unsigned>(out.lastCycle));
}

}  // namespace

int Open(const Target& where) {
  out = Output{};
  ended = false;
  target = where;
  if (target.file != nullptr) return OpenFile();
  if (target.standardOutput) {
    out.fd = STDOUT_FILENO;
    out.headerDue = true;
  }
  return exit_status::kRun;
}

void Begin() {
  startMicros = timing::NowMicros();
  cycleUsed = 0;
}

void Take(const kestrawl::Reading& reading, std::uint32_t cycle) {
  if (out.fd == kClosed || cycleUsed + csv::kLineSize > sizeof cycleText) return;
  csv::Row row;
  row.millis = static_cast<std::uint32_t>((timing::NowMicros() - startMicros) / 1000);
  row.cycle = cycle;
  row.reading = reading;
  cycleUsed += csv::Format(row, cycleText + cycleUsed);
  cycleNumber = cycle;
}

bool WriteCycle() {
  if (out.fd == kClosed || cycleUsed == 0) return true;
  out.tried = true;
  int error = 0;
  bool written = (!out.headerDue || WriteAll(csv::Header(), std::strlen(csv::Header()), error)) &&
                 WriteAll(cycleText, cycleUsed, error);
  cycleUsed = 0;
  if (!written && PipeSignalComing(error)) return true;
  if (!written) {
    CutBack();
    ReportFailure(error);
    return false;
  }
  out.headerDue = false;
  out.lastCycle = cycleNumber;
  if (out.regular) out.whole = lseek(out.fd, 0, SEEK_CUR);
  return true;
}

void End() {
  if (ended) return;
  ended = true;
  if (out.fd != kClosed && out.fd != STDOUT_FILENO) {
    if (out.regular) fsync(out.fd);
    close(out.fd);
    // A run that never got to its first cycle (no terminal, ESC at once) leaves no empty
    // file behind to be refused next time.
    if (out.created && !out.tried) unlink(out.name);
  }
  out.fd = kClosed;
}

}  // namespace recording
