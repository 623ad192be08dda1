#include "bench/line_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "bench/line_moves.hpp"
#include "bench/pty.hpp"
#include "tests/support/floor.hpp"
#include "tests/support/recorded.hpp"
#include "tests/support/term_screen.hpp"

namespace bench {

namespace {

constexpr double kTickMs = 5;
// Output that comes after a pause of this long, without the line having been full in
// between, is a new update of the screen: a frame apart, updates are 16 ms apart or more,
// while one update's bytes come in one write.
constexpr double kUpdateGapMs = 3;
constexpr double kStartUpMs = 60000;
constexpr double kCycleMs = 10000;  // the longest a cycle may take before the run is given up
constexpr double kEndMs = 30000;
constexpr double kEscInPauseMs = 500;
constexpr double kRecordingPollMs = 100;
// The introduction is answered once the far end has shown it whole and the line has been
// quiet this long, as by a technician who reads it first: a key typed while the line still
// sends its last rows would time the scan's first screens from behind the introduction's
// tail (some 3 KB, three seconds at 9600 baud), which no scan's output could shorten.
constexpr double kReadIntroductionMs = 100;

constexpr std::string_view kPrompt = "Base Address for your card";
constexpr std::string_view kIntroduction = "Press any key to start";

int RowIndex(bool manual, int channel) {
  return (manual ? kestrawl::kChannels : 0) + channel;
}

// The far end of the line: the terminal, each table row's history as it showed it, and the
// floor of every update it was brought through.
class FarEnd {
 public:
  FarEnd(const support::Moves& moves, int rows)
      : moves_(moves), terminal_(rows, support::kScreenColumns), compact_(rows < kFullRows) {}

  void Feed(std::string_view bytes, double ms) {
    if (bytes.empty()) return;
    terminal_.Feed(bytes);
    lastMs_ = ms;
    const support::Screen& drawn = terminal_.Drawn();
    for (int k = 0; k < support::kTableRows; ++k) {
      bool manual = k >= support::kTableRows / 2;
      int channel = k % kestrawl::kChannels;
      std::string text =
          compact_ ? drawn.DrawnText(support::CompactScreenRowOf(channel),
                                     support::CompactScreenColumnOf(manual, channel),
                                     support::kCompactEntryWidth)
                   : drawn.DrawnText(support::ScreenRowOf(channel), support::ScreenColumnOf(manual),
                                     support::kTableRowWidth);
      auto& history = histories_[static_cast<std::size_t>(k)];
      if (history.empty() || history.back().second != text) history.emplace_back(ms, text);
    }
  }

  // An update begins: what the last one cost at the least, put to the time it was written.
  void Update(double writtenMs) {
    const support::Screen& now = terminal_.Drawn();
    // A screen scrolled by the program's last new line has nothing of the scan's to draw.
    if (haveBefore_ && before_.scrolled == now.scrolled)
      floors_.emplace_back(updateMs_, support::FloorBytes(before_, now, moves_));
    before_ = now;
    haveBefore_ = true;
    updateMs_ = writtenMs;
  }

  const support::Terminal& terminal() const { return terminal_; }
  bool compact() const { return compact_; }
  const support::RowHistory& History(int k) const {
    return histories_[static_cast<std::size_t>(k)];
  }
  const std::vector<std::pair<double, std::size_t>>& floors() const { return floors_; }

 private:
  static constexpr int kFullRows = 50;
  support::Moves moves_;
  support::Terminal terminal_;
  bool compact_;
  double lastMs_ = 0;
  std::array<support::RowHistory, support::kTableRows> histories_;
  support::Screen before_;
  bool haveBefore_ = false;
  double updateMs_ = 0;
  std::vector<std::pair<double, std::size_t>> floors_;
};

class LineRun {
 public:
  LineRun(const LinePlan& plan, const std::string& recording)
      : plan_(plan), recording_(recording), far_(MovesOf(plan.term), plan.rows) {
    msPerByte_ = plan.bytesPerSecond > 0 ? 1000.0 / plan.bytesPerSecond : 0;
  }
  ~LineRun() {
    if (slave_ >= 0) close(slave_);
    if (child_.master >= 0) close(child_.master);
  }

  bool Start(std::string& error);
  bool Drive(std::string& error);
  void Analyse(LineResult& result) const;

 private:
  enum class Phase { kStartUp, kScan, kEnding, kDone };
  void Accept(double now);
  void Deliver(double now);
  void Flow();
  void Step(double now);
  double ReadMs(double programMs) const { return keyMs_ + programMs; }

  const LinePlan& plan_;
  const std::string& recording_;
  Child child_;
  int slave_ = -1;
  FarEnd far_;
  double msPerByte_ = 0;
  // The line: every byte the program got onto it, those the far end has had, and when the
  // last of those finished arriving there.
  std::string stream_;
  std::vector<std::pair<std::size_t, double>> arrivals_;  // stream end and time of each read
  std::vector<std::pair<std::size_t, double>> updates_;   // where each update begins, and when
  std::size_t delivered_ = 0;
  std::size_t arrival_ = 0;  // the read that holds the next byte to deliver
  std::size_t nextUpdate_ = 0;
  double wireMs_ = 0;
  double lastArrivalMs_ = -1e9;
  bool stopped_ = false;
  bool stoppedSinceArrival_ = false;
  Phase phase_ = Phase::kStartUp;
  bool prompted_ = false;
  double keyMs_ = -1;  // the introduction's key: the start of the scan's clock
  double escMs_ = -1;
  double escDueMs_ = -1;
  double endMs_ = -1;
  double nextPollMs_ = 0;
  double deadlineMs_ = 0;
  int status_ = -1;
};

bool LineRun::Start(std::string& error) {
  Launch launch;
  launch.argv = {plan_.program, "--record", recording_};
  launch.environment = {{"TERM", plan_.term}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
  launch.errorsToNull = true;  // the verdict after ESC is not the screen's
  launch.baud = static_cast<int>(plan_.bytesPerSecond * 10);
  launch.rows = plan_.rows;
  if (!Spawn(launch, child_, error)) return false;
  // The writer's side, held open to stop its output as a full transmit buffer does.
  slave_ = open(ptsname(child_.master), O_RDWR | O_NOCTTY);
  if (slave_ < 0) {
    error = std::string("cannot open the pseudo-terminal's other side: ") + std::strerror(errno);
    return false;
  }
  fcntl(child_.master, F_SETFL, fcntl(child_.master, F_GETFL) | O_NONBLOCK);
  deadlineMs_ = NowMs() + kStartUpMs;
  return true;
}

// Takes everything the program has written into the line's buffer at once.
void LineRun::Accept(double now) {
  char buffer[8192];
  for (;;) {
    ssize_t n = read(child_.master, buffer, sizeof buffer);
    if (n <= 0) return;
    if (now - lastArrivalMs_ >= kUpdateGapMs && !stoppedSinceArrival_)
      updates_.emplace_back(stream_.size(), now);
    stoppedSinceArrival_ = stopped_;
    lastArrivalMs_ = now;
    stream_.append(buffer, static_cast<std::size_t>(n));
    arrivals_.emplace_back(stream_.size(), now);
  }
}

// Hands the far end every byte the line has finished sending by now, an update at a time.
void LineRun::Deliver(double now) {
  std::size_t from = delivered_;
  auto flush = [&] {
    far_.Feed(std::string_view(stream_).substr(from, delivered_ - from), wireMs_);
    from = delivered_;
  };
  while (delivered_ < stream_.size()) {
    while (arrivals_[arrival_].first <= delivered_) ++arrival_;
    double at = std::max(arrivals_[arrival_].second, wireMs_) + msPerByte_;
    if (at > now) break;
    if (nextUpdate_ < updates_.size() && updates_[nextUpdate_].first == delivered_) {
      flush();
      far_.Update(updates_[nextUpdate_++].second);
    }
    wireMs_ = at;
    ++delivered_;
  }
  flush();
}

// The writer finds the line full while a transmit buffer's worth waits; a write under way
// when it fills still goes in whole.
void LineRun::Flow() {
  if (msPerByte_ <= 0) return;
  bool full = stream_.size() - delivered_ >= plan_.bufferBytes;
  if (full == stopped_) return;
  tcflow(slave_, full ? TCOOFF : TCOON);
  stopped_ = full;
  if (full) stoppedSinceArrival_ = true;
}

void LineRun::Step(double now) {
  const support::Terminal& t = far_.terminal();
  switch (phase_) {
    case Phase::kStartUp:
      if (!prompted_ && t.Holds(kPrompt)) {
        Type(child_, "\r");
        prompted_ = true;
      }
      if (t.Holds(kIntroduction) && delivered_ == stream_.size() && !stopped_ &&
          now - wireMs_ >= kReadIntroductionMs) {
        Type(child_, " ");
        keyMs_ = NowMs();
        phase_ = Phase::kScan;
        deadlineMs_ = now + kCycleMs * (plan_.cycles + 1);
      }
      return;
    case Phase::kScan:
      if (escDueMs_ < 0 && now >= nextPollMs_) {
        nextPollMs_ = now + kRecordingPollMs;
        if (support::CountRecordedRows(recording_) >=
            static_cast<std::size_t>(support::kTableRows) * static_cast<std::size_t>(plan_.cycles))
          escDueMs_ = now + kEscInPauseMs;
      }
      if (escDueMs_ >= 0 && now >= escDueMs_) {
        Type(child_, "\x1b");
        escMs_ = NowMs();
        phase_ = Phase::kEnding;
        deadlineMs_ = now + kEndMs;
      }
      return;
    case Phase::kEnding:
      if (endMs_ < 0) return;
      if (delivered_ == stream_.size()) phase_ = Phase::kDone;
      return;
    case Phase::kDone:
      return;
  }
}

bool LineRun::Drive(std::string& error) {
  while (phase_ != Phase::kDone) {
    pollfd p{child_.master, POLLIN, 0};
    poll(&p, 1, static_cast<int>(kTickMs));
    double now = NowMs();
    Accept(now);
    Deliver(now);
    Flow();
    if (endMs_ < 0 && child_.pid > 0) {
      int status = 0;
      if (waitpid(child_.pid, &status, WNOHANG) == child_.pid) {
        endMs_ = NowMs();
        status_ = status;
        child_.pid = -1;
      }
    }
    Step(now);
    if (endMs_ >= 0 && phase_ != Phase::kEnding && phase_ != Phase::kDone) {
      error = phase_ == Phase::kStartUp ? "the program ended before its scan began"
                                        : "the program ended while scanning";
      return false;
    }
    if (now > deadlineMs_) {
      if (child_.pid > 0) {
        kill(child_.pid, SIGKILL);
        waitpid(child_.pid, nullptr, 0);
        child_.pid = -1;
      }
      error = phase_ == Phase::kStartUp ? "no introduction on the far end within 60 s"
              : phase_ == Phase::kScan  ? "the scan did not record the cycles asked for"
                                        : "the program did not end within 30 s of ESC";
      return false;
    }
  }
  far_.Update(endMs_);  // the last update's floor
  if (!WIFEXITED(status_) || WEXITSTATUS(status_) != 0) {
    error = "the program did not end cleanly on ESC";
    return false;
  }
  return true;
}

template <typename T>
void CutByCycle(const std::vector<double>& cuts, double endMs,
                const std::vector<std::pair<double, T>>& items, std::vector<std::size_t>& out) {
  for (std::size_t n = 1; n < cuts.size(); ++n) {
    double to = n + 1 < cuts.size() ? cuts[n + 1] : endMs;
    std::size_t sum = 0;
    for (const auto& [ms, value] : items)
      if (ms >= cuts[n] && ms < to) sum += static_cast<std::size_t>(value);
    out.push_back(sum);
  }
}

void LineRun::Analyse(LineResult& result) const {
  std::vector<support::RecordedRow> rows = support::ReadRecording(recording_);
  if (far_.compact())
    for (support::RecordedRow& row : rows) row.text = support::CompactText(row.text);
  int cycles = 0;
  for (const support::RecordedRow& row : rows) cycles = std::max(cycles, row.cycle);
  result.cycles = cycles;
  result.unknownSequences = far_.terminal().unknown();
  result.escToEndMs = endMs_ - escMs_;
  // Each row's readings by cycle, and each cycle's first and last.
  std::vector<std::vector<const support::RecordedRow*>> byRow(
      support::kTableRows, std::vector<const support::RecordedRow*>(cycles + 1));
  std::vector<double> first(cycles + 1, 1e18), last(cycles + 1, -1);
  for (const support::RecordedRow& row : rows) {
    byRow[static_cast<std::size_t>(RowIndex(row.manual, row.channel))]
         [static_cast<std::size_t>(row.cycle)] = &row;
    first[static_cast<std::size_t>(row.cycle)] =
        std::min(first[static_cast<std::size_t>(row.cycle)], row.ms);
    last[static_cast<std::size_t>(row.cycle)] =
        std::max(last[static_cast<std::size_t>(row.cycle)], row.ms);
  }
  for (int n = 1; n <= cycles; ++n) result.startsMs.push_back(first[static_cast<std::size_t>(n)]);
  for (int n = 1; n < cycles; ++n)
    result.restsMs.push_back(first[static_cast<std::size_t>(n) + 1] -
                             last[static_cast<std::size_t>(n)] - 1);
  // The lag of a cycle: from each of its readings to the screen showing it (or a later one
  // already read, from the moment it was), its slowest row.
  for (int n = 1; n <= cycles; ++n) {
    double lag = 0;
    for (int k = 0; k < support::kTableRows; ++k) {
      const support::RecordedRow* row =
          byRow[static_cast<std::size_t>(k)][static_cast<std::size_t>(n)];
      if (row == nullptr) continue;
      double read = ReadMs(row->ms);
      double shown = support::ShownAt(far_.History(k), byRow[static_cast<std::size_t>(k)],
                                      static_cast<std::size_t>(n), read, keyMs_);
      lag = shown < 0 ? 1e9 : std::max(lag, shown - read);
    }
    result.lagsMs.push_back(lag);
  }
  // The screen left at the far end, row by row, against the last cycle's readings; it was
  // complete when its last row took its final text.
  result.lastScreenIsLastCycle = cycles > 0;
  double complete = 0;
  for (int k = 0; k < support::kTableRows; ++k) {
    const auto& history = far_.History(k);
    const support::RecordedRow* row =
        byRow[static_cast<std::size_t>(k)][static_cast<std::size_t>(cycles)];
    if (history.empty() || row == nullptr || history.back().second != row->text)
      result.lastScreenIsLastCycle = false;
    if (!history.empty()) complete = std::max(complete, history.back().first);
  }
  result.escToScreenMs = std::max(0.0, complete - escMs_);
  // What was written in each cycle, from the middle of the pause before it.
  std::vector<double> cuts{0};
  for (int n = 1; n <= cycles; ++n)
    cuts.push_back(ReadMs(first[static_cast<std::size_t>(n)]) - kEscInPauseMs);
  std::vector<std::pair<double, std::size_t>> written;
  std::size_t before = 0;
  for (const auto& [end, ms] : arrivals_) {
    written.emplace_back(ms, end - before);
    before = end;
  }
  std::vector<std::size_t> bytes, floor;
  CutByCycle(cuts, endMs_, written, bytes);
  CutByCycle(cuts, endMs_, far_.floors(), floor);
  // Cycles 2 on: the first paints the cleared screen whole.
  if (bytes.size() > 1) result.cycleBytes.assign(bytes.begin() + 1, bytes.end());
  if (floor.size() > 1) result.cycleFloor.assign(floor.begin() + 1, floor.end());
}

}  // namespace

bool RunOnLine(const LinePlan& plan, LineResult& result, std::string& error) {
  // The recording goes to a file in a directory of its own, as a file that exists is refused.
  char dir[] = "/tmp/kestrawl-line-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    error = std::string("cannot make a directory for the recording: ") + std::strerror(errno);
    return false;
  }
  std::string file = std::string(dir) + "/cycles.csv";
  bool ran = false;
  {
    LineRun run(plan, file);
    ran = run.Start(error) && run.Drive(error);
    if (ran) run.Analyse(result);
  }
  if (ran && (result.cycles < 2 || result.lagsMs.empty())) {
    error = "the recording holds " + std::to_string(result.cycles) +
            " whole cycles, not the two or more the figures need (a format this does not read?)";
    ran = false;
  }
  std::remove(file.c_str());
  rmdir(dir);
  return ran;
}

}  // namespace bench
