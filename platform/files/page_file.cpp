#include "platform/files/page_file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "messages/escape.hpp"
#include "messages/messages.hpp"
#include "platform/files.hpp"

namespace page_file {

namespace {

constexpr int kClosed = -1;
constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kEndings = sizeof kEnding / sizeof kEnding[0];
// Tries at a free temporary name for an unnamed page taking the place of an older one.
constexpr int kTries = 100;

using Way = File::Way;
using Output = File::State;

// The temporary name an ending signal removes. It is set and cleared only while those
// signals are held, so the handler never finds it half made nor the file not yet made.
const char* armed = nullptr;
struct sigaction before[kEndings];
bool caught = false;

// The advice follows the reason: a full disk wants room, not another look at the name.
void Report(Output& out, int error) {
  bool full = error == ENOSPC || error == EDQUOT || error == EFBIG;
  std::string elsewhere = std::string(", or write the ") + out.what + " elsewhere";
  std::string advice = full           ? "free some space there" + elsewhere
                       : error == EIO ? "check the disk (dmesg)" + elsewhere
                                      : "check the name and that you may write there";
  messages::Error("cannot write the %s '%s': %s; %s", out.what, escape::Text(out.name).c_str(),
                  std::strerror(error), advice.c_str());
}

sigset_t Endings() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEnding) sigaddset(&set, signal);
  return set;
}

// The ending signals wait for as long as one of these lives: what is done meanwhile is done
// whole before any of them ends the program.
class Held {
 public:
  Held() {
    sigset_t set = Endings();
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~Held() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  sigset_t old_;
};

// Only unlink and raise: both may be called from a handler, so the system's own unlink,
// not the file calls' seam, whose test backend is not made for a handler. The handler was
// reset as it began, so the signal raised again ends the program as it would have without
// it.
void RemoveAndEnd(int signal) {
  if (armed != nullptr) unlink(armed);
  raise(signal);
}

// A signal that is ignored stays ignored: a run under nohup goes on past a hangup.
void Catch() {
  struct sigaction action {};
  action.sa_handler = RemoveAndEnd;
  action.sa_mask = Endings();
  action.sa_flags = SA_RESETHAND;
  for (int i = 0; i < kEndings; ++i) {
    sigaction(kEnding[i], nullptr, &before[i]);
    if (before[i].sa_handler != SIG_IGN) sigaction(kEnding[i], &action, nullptr);
  }
  caught = true;
}

void Uncatch() {
  if (!caught) return;
  for (int i = 0; i < kEndings; ++i) sigaction(kEnding[i], &before[i], nullptr);
  caught = false;
}

// "dir" of "dir/page.html"; "." of "page.html".
std::string DirectoryOf(const char* name) {
  std::string path(name);
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// "dir/.page.html<suffix>" beside "dir/page.html".
std::string TemporaryBeside(const char* name, const std::string& suffix) {
  std::string path(name);
  std::size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  return dir + "." + base + suffix;
}

std::string ProcPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// A file without a name in the page's directory, made as any other file is. -1 with errno
// EOPNOTSUPP where the file system cannot make one (EISDIR from a kernel that knows no such
// file), or where there is no /proc to give it its name through.
int OpenUnnamed(Output& out) {
  int fd = files::Open(DirectoryOf(out.name).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EISDIR) errno = EOPNOTSUPP;
  if (fd >= 0 && files::Access(ProcPath(fd).c_str(), F_OK, 0) != 0) {
    files::Close(fd);
    fd = kClosed;
    errno = EOPNOTSUPP;
  }
  return fd;
}

bool OpenNamed(Output& out) {
  out.temporary = TemporaryBeside(out.name, ".XXXXXX");
  Held held;
  Catch();
  out.fd = files::MakeTemporary(out.temporary.data(), O_CLOEXEC);
  if (out.fd < 0) {
    int error = errno;
    Uncatch();
    Report(out, error);
    return false;
  }
  armed = out.temporary.c_str();
  out.way = Way::kNamed;
  // mkstemp makes the file for its owner alone; a page is made as any other file is. A
  // file system without modes (FAT) may refuse: the page is whole all the same.
  mode_t mask = umask(0);
  umask(mask);
  (void)files::ChangeMode(out.fd, 0666 & ~mask);
  return true;
}

bool OpenFile(Output& out) {
  out.fd = OpenUnnamed(out);
  if (out.fd >= 0) {
    out.way = Way::kUnnamed;
  } else if (errno != EOPNOTSUPP) {
    Report(out, errno);
    return false;
  } else if (!OpenNamed(out)) {
    return false;
  }
  // As the shell's > would leave it: the page replaced keeps its permissions (where the
  // file system has them, as above).
  if (out.mode != 0) (void)files::ChangeMode(out.fd, out.mode);
  return true;
}

// The unnamed page takes its name: at once where there is none; else under a temporary
// name, renamed over the older page, which so stays whole until the new one is in its
// place. The signals wait meanwhile, so the temporary name is never left behind. Returns
// 0 or the error.
int LinkUnnamed(Output& out) {
  std::string from = ProcPath(out.fd);
  Held held;
  if (files::Link(from.c_str(), out.name) == 0) return 0;
  if (errno != EEXIST) return errno;
  std::string stem = "." + std::to_string(getpid()) + "-";
  for (int n = 0; n < kTries; ++n) {
    std::string temporary = TemporaryBeside(out.name, stem + std::to_string(n));
    if (files::Link(from.c_str(), temporary.c_str()) != 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    if (files::Rename(temporary.c_str(), out.name) == 0) return 0;
    int error = errno;
    files::Unlink(temporary.c_str());
    return error;
  }
  return EEXIST;
}

// The page written under a temporary name takes its name, or, after a failure, the
// temporary goes; either way no signal can come between.
int PlaceNamed(Output& out, int error) {
  Held held;
  if (error == 0 && files::Rename(out.temporary.c_str(), out.name) != 0) error = errno;
  if (error != 0) files::Unlink(out.temporary.c_str());
  armed = nullptr;
  Uncatch();
  return error;
}

}  // namespace

int Check(const char* name, const char* const* recordings, int count, const char* what) {
  if (name == nullptr) return exit_status::kRun;
  struct stat st, drawn, link;
  bool exists = files::Stat(name, &st) == 0;
  for (int i = 0; exists && i < count; ++i) {
    if (files::Stat(recordings[i], &drawn) != 0 || st.st_dev != drawn.st_dev ||
        st.st_ino != drawn.st_ino)
      continue;
    messages::Error("the %s '%s' would replace the recording it is drawn from; name another file",
                    what, escape::Text(name).c_str());
    return 2;
  }
  // The page would take the link's place, which is seldom what its maker meant.
  if (files::LinkStat(name, &link) == 0 && S_ISLNK(link.st_mode) &&
      (!exists || S_ISREG(st.st_mode))) {
    messages::Error(
        "the %s '%s' is a symbolic link, which the %s would replace; name the file it "
        "points to, or another file",
        what, escape::Text(name).c_str(), what);
    return 2;
  }
  return exit_status::kRun;
}

int File::Open(const char* name, const char* const* recordings, int count, const char* what) {
  Output& out = out_;
  out = Output{};
  out.what = what;
  if (name == nullptr) {
    out.fd = STDOUT_FILENO;
    return exit_status::kRun;
  }
  out.name = name;
  int refused = Check(name, recordings, count, what);
  if (refused != exit_status::kRun) return refused;
  struct stat st;
  bool exists = files::Stat(name, &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    Report(out, EISDIR);
    return 1;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    out.fd = files::Open(name, O_WRONLY | O_CLOEXEC);
    if (out.fd < 0) Report(out, errno);
    return out.fd >= 0 ? exit_status::kRun : 1;
  }
  // A page the user may not write (its owner made it read-only) is refused, as the shell's >
  // refuses it, though its folder would let it be replaced.
  if (exists && files::Access(name, W_OK, AT_EACCESS) != 0) {
    Report(out, errno);
    return 1;
  }
  if (exists) out.mode = st.st_mode & 07777;
  return OpenFile(out) ? exit_status::kRun : 1;
}

bool File::Write(const char* data, std::size_t length, void* file) {
  Output& out = static_cast<File*>(file)->out_;
  while (length > 0 && out.error == 0) {
    ssize_t n = files::Write(out.fd, data, length);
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

int File::Close() {
  Output& out = out_;
  if (out.fd == kClosed) return 1;
  if (out.error == 0 && out.way != Way::kAsItIs && files::Sync(out.fd) != 0) out.error = errno;
  if (out.way == Way::kUnnamed) {
    if (out.error == 0) out.error = LinkUnnamed(out);
    files::Close(out.fd);  // fsync has said whether the page reached the disk
  } else if (out.fd != STDOUT_FILENO && files::Close(out.fd) != 0 && out.error == 0) {
    out.error = errno;
  }
  if (out.way == Way::kNamed) out.error = PlaceNamed(out, out.error);
  out.fd = kClosed;
  if (out.error != 0) {
    Report(out, out.error);
    return 1;
  }
  return 0;
}

void File::Drop() {
  Output& out = out_;
  if (out.fd == kClosed) return;
  if (out.fd != STDOUT_FILENO) files::Close(out.fd);
  if (out.way == Way::kNamed) PlaceNamed(out, ECANCELED);
  out.fd = kClosed;
}

}  // namespace page_file
