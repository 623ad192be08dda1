// The far end of the virtual PC's second serial line: a terminal at 9600 baud. QEMU
// connects the port to a socket this listens on; the bytes are taken off it no faster
// than the line's rate, so that QEMU's UART holds them back and the guest kernel's driver
// queues what its writer sends, as on a real line. It answers the program's base-address
// prompt and introduction, types ESC after the scan has run for a while, and when the
// guest marks the program's end on the line, writes what it saw.
//
// Usage: kestrawl-vm-line SOCKET REPORT SCAN-MS [COMPACT-REPORT]
// The report: the times from ESC to the last change of the scan's table rows and to the
// end mark, in milliseconds, then the 96 table rows as they were left (left table first).
// With COMPACT-REPORT, a second run follows on the same line, in a terminal of 80 x 24: its
// compact screen's 96 entries ("CH WORD READ") are reported there the same way.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "diag/compact_layout.hpp"
#include "tests/support/recorded.hpp"
#include "tests/support/term_screen.hpp"

namespace {

constexpr double kBytesPerMs = 0.96;  // 9600 baud, ten bits a byte
constexpr int kTickMs = 5;
constexpr std::string_view kPrompt = "Base Address for your card";
constexpr std::string_view kIntroduction = "Press any key to start";
// What the guest writes on the line once the program has ended: a string the terminal
// shows nothing of.
constexpr std::string_view kEndMark = "\x1b]line-end\x07";

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

int Listen(const char* path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
  unlink(path);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 1) != 0) {
    std::fprintf(stderr, "kestrawl-vm-line: cannot listen on %s: %s\n", path, std::strerror(errno));
    std::exit(1);
  }
  return fd;
}

void Send(int fd, std::string_view keys) {
  if (write(fd, keys.data(), keys.size()) < 0)
    std::fprintf(stderr, "kestrawl-vm-line: cannot type: %s\n", std::strerror(errno));
}

class FarEnd {
 public:
  FarEnd(int line, double scanMs, bool compact)
      : line_(line),
        scanMs_(scanMs),
        compact_(compact),
        terminal_(compact ? kestrawl::kCompactRows : support::kScreenRows,
                  support::kScreenColumns) {}

  // One byte off the line, at `ms`. True once the end mark has come.
  bool Take(char byte, double ms) {
    mark_.push_back(byte);
    if (mark_.size() > kEndMark.size()) mark_.erase(0, 1);
    if (mark_ == kEndMark) {
      endMs_ = ms;
      return true;
    }
    terminal_.Feed(std::string_view(&byte, 1));
    Track(ms);
    return false;
  }

  void Answer(double now) {
    if (!prompted_ && terminal_.Holds(kPrompt)) {
      Send(line_, "\r");
      prompted_ = true;
    }
    if (keyMs_ < 0 && terminal_.Holds(kIntroduction)) {
      Send(line_, " ");
      keyMs_ = now;
    }
    if (keyMs_ >= 0 && escMs_ < 0 && now - keyMs_ >= scanMs_) {
      Send(line_, "\x1b");
      escMs_ = now;
    }
  }

  bool Report(const char* path) const {
    std::FILE* out = std::fopen(path, "w");
    if (out == nullptr) return false;
    double last = *std::max_element(changedMs_.begin(), changedMs_.end());
    std::fprintf(out, "esc-to-screen %.0f\nesc-to-end %.0f\nunknown %d\n",
                 std::max(0.0, last - escMs_), endMs_ - escMs_, terminal_.unknown());
    for (int k = 0; k < support::kTableRows; ++k) std::fprintf(out, "row %s\n", Row(k).c_str());
    return std::fclose(out) == 0;
  }

 private:
  std::string Row(int k) const {
    int channel = k % kestrawl::kChannels;
    if (compact_)
      return terminal_.Drawn().DrawnText(
          support::CompactScreenRowOf(channel),
          support::CompactScreenColumnOf(k >= kestrawl::kChannels, channel),
          support::kCompactEntryWidth);
    return terminal_.Drawn().DrawnText(support::ScreenRowOf(k % kestrawl::kChannels),
                                       support::ScreenColumnOf(k >= kestrawl::kChannels),
                                       support::kTableRowWidth);
  }

  // Only the bytes after ESC can change the last screen; a row's text is read only then.
  void Track(double ms) {
    if (escMs_ < 0) return;
    for (int k = 0; k < support::kTableRows; ++k) {
      std::string text = Row(k);
      auto i = static_cast<std::size_t>(k);
      if (text != rows_[i]) {
        rows_[i] = text;
        changedMs_[i] = ms;
      }
    }
  }

  int line_;
  double scanMs_;
  bool compact_;
  support::Terminal terminal_;
  std::string mark_;
  bool prompted_ = false;
  double keyMs_ = -1;
  double escMs_ = -1;
  double endMs_ = -1;
  std::array<std::string, support::kTableRows> rows_{};
  std::array<double, support::kTableRows> changedMs_{};
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "Usage: kestrawl-vm-line SOCKET REPORT SCAN-MS [COMPACT-REPORT]\n");
    return 2;
  }
  // The runs on the line, one after the other, each with a far end of its own.
  const char* reports[] = {argv[2], argc == 5 ? argv[4] : nullptr};
  int run = 0;
  int server = Listen(argv[1]);
  int line = accept(server, nullptr, nullptr);
  if (line < 0) return 1;
  fcntl(line, F_SETFL, O_NONBLOCK);
  double scanMs = std::atof(argv[3]);
  auto far = std::make_unique<FarEnd>(line, scanMs, false);
  // The line is busy until `freeMs`: a byte is taken off only when the one before it has
  // gone, and an idle line starts again from now.
  double freeMs = NowMs();
  for (;;) {
    pollfd p{line, POLLIN, 0};
    poll(&p, 1, kTickMs);
    double now = NowMs();
    freeMs = std::max(freeMs, now - kTickMs);
    auto room = static_cast<long>(std::floor((now - freeMs) * kBytesPerMs));
    char buffer[64];
    ssize_t n = room > 0
                    ? read(line, buffer,
                           std::min<std::size_t>(sizeof buffer, static_cast<std::size_t>(room)))
                    : 0;
    if (n == 0 && room > 0) break;  // QEMU has gone
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    for (ssize_t i = 0; i < n; ++i) {
      freeMs += 1 / kBytesPerMs;
      if (!far->Take(buffer[i], freeMs)) continue;
      if (!far->Report(reports[run])) return 1;
      if (++run == 2 || reports[run] == nullptr) return 0;
      far = std::make_unique<FarEnd>(line, scanMs, true);
    }
    far->Answer(now);
  }
  std::fprintf(stderr, "kestrawl-vm-line: the line closed before the program's end mark\n");
  return 1;
}
