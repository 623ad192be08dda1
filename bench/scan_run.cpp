#include "bench/scan_run.hpp"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "bench/alloc_counts.hpp"
#include "tests/support/term_screen.hpp"

namespace bench {

namespace {

// How a cycle is seen in the output: the program sends its screen in bursts while it draws
// (its 1 ms pauses between conversions are far too short to part them) and then nothing
// during its one-second pause. So the first output after a quiet spell of at least this
// long is the start of a cycle's table drawing, and consecutive starts are one cycle apart.
constexpr double kQuietMs = 500;
constexpr double kStartUpMs = 20000;
// A scanning program that sends nothing for this long is stuck.
constexpr double kSilentCycleMs = 5000;
constexpr double kExitMs = 5000;

// What the screen shows at each step, as the terminal model draws it from the output.
constexpr std::string_view kPrompt = "Please enter the Base Address for your card (in hex)";
constexpr std::string_view kIntroduction = "Press any key to start";
constexpr std::string_view kTableHeader = "CH +0 +1 raw  >>4";

// The end of what the screen shows, for a run that went wrong: its rows with text, joined.
std::string Tail(const support::Terminal& terminal) {
  std::string text;
  for (int row = 0; row < support::kScreenRows; ++row) {
    std::string line = terminal.Shown().Text(row);
    if (line.empty()) continue;
    if (!text.empty()) text += " / ";
    text += line;
  }
  return text.substr(text.size() > 120 ? text.size() - 120 : 0);
}

// The allocation counter's page, on the benchmark's side.
class SharedCounts {
 public:
  ~SharedCounts() {
    if (page_ != nullptr) munmap(page_, sizeof(AllocCounts));
    if (fd_ >= 0) close(fd_);
  }
  bool Open(std::string& error) {
    fd_ = memfd_create("kestrawl-alloc-counts", 0);  // inherited by the program, on purpose
    void* page = MAP_FAILED;
    if (fd_ >= 0 && ftruncate(fd_, sizeof(AllocCounts)) == 0)
      page = mmap(nullptr, sizeof(AllocCounts), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (page == MAP_FAILED) {
      error =
          std::string("cannot share a page with the allocation counter: ") + std::strerror(errno);
      return false;
    }
    page_ = new (page) AllocCounts{};
    return true;
  }
  bool open() const { return page_ != nullptr; }
  int fd() const { return fd_; }
  long long Allocations() const {
    return page_ != nullptr ? static_cast<long long>(page_->allocations.load()) : -1;
  }

 private:
  int fd_ = -1;
  AllocCounts* page_ = nullptr;
};

struct Chunk {
  double atMs;
  std::size_t bytes;
};

class Run {
 public:
  Run(const RunPlan& plan, const Child& child, const SharedCounts& counts, RunResult& result)
      : plan_(plan), child_(child), counts_(counts), result_(result) {}

  bool StartUp(std::string& error);
  bool Scan(std::string& error);
  void CountCycleBytes();

 private:
  enum class Until { kOutput, kBurst, kDeadline };
  enum class Got { kOutput, kBurst, kDeadline, kClosed };
  // Reads and records output until the deadline, or sooner as `until` says.
  Got Read(double deadlineMs, Until until);
  void Snapshot(std::size_t start);

  const RunPlan& plan_;
  const Child& child_;
  const SharedCounts& counts_;
  RunResult& result_;
  support::Terminal screen_;  // 80 x 50, as the program's pseudo-terminal
  std::vector<Chunk> chunks_;
  double lastOutputMs_ = 0;
  double burstMs_ = 0;
  std::int64_t firstCpu_ = -1;
  long long firstAllocations_ = -1;
};

Run::Got Run::Read(double deadlineMs, Until until) {
  char buffer[8192];
  for (;;) {
    long n = ReadUntil(child_, deadlineMs, buffer, sizeof buffer);
    if (n == 0) return Got::kDeadline;
    if (n < 0) return Got::kClosed;
    double now = NowMs();
    bool burst = now - lastOutputMs_ >= kQuietMs;
    if (burst) burstMs_ = now;
    lastOutputMs_ = now;
    chunks_.push_back({now, static_cast<std::size_t>(n)});
    screen_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    if (until == Until::kOutput) return Got::kOutput;
    if (until == Until::kBurst && burst) return Got::kBurst;
  }
}

// Answers the base-address prompt with Enter and the introduction with a key, where the
// program shows them, and returns once the scan's tables begin to arrive.
bool Run::StartUp(std::string& error) {
  double deadline = NowMs() + kStartUpMs;
  lastOutputMs_ = NowMs();
  burstMs_ = lastOutputMs_;
  bool prompted = false;
  bool introduced = false;
  for (;;) {
    Got got = Read(deadline, Until::kOutput);
    if (got == Got::kDeadline) {
      error = "no scan screen within 20 s; last text seen: " + Tail(screen_);
      return false;
    }
    if (got == Got::kClosed) {
      error = "the program ended before its scan began; last text seen: " + Tail(screen_);
      return false;
    }
    if (!prompted && screen_.Holds(kPrompt)) {
      Type(child_, "\r");
      prompted = true;
    }
    if (!introduced && screen_.Holds(kIntroduction)) {
      Type(child_, " ");
      introduced = prompted = true;
    }
    if (screen_.Holds(kTableHeader)) {
      result_.startsMs.push_back(burstMs_);
      return true;
    }
  }
}

void Run::Snapshot(std::size_t start) {
  if (start != 1 && start != static_cast<std::size_t>(plan_.cycles)) return;
  std::int64_t cpu = CpuNanos(child_.pid);
  long long allocations = counts_.Allocations();
  if (start == 1) {
    firstCpu_ = cpu;
    firstAllocations_ = allocations;
    result_.startAllocations = allocations;
  }
  if (start == static_cast<std::size_t>(plan_.cycles)) {
    result_.steadyCycles = plan_.cycles - 1;
    if (cpu >= 0 && firstCpu_ >= 0)
      result_.steadyCpuMs = static_cast<double>(cpu - firstCpu_) / 1e6 / result_.steadyCycles;
    if (allocations >= 0) result_.steadyAllocations = allocations - firstAllocations_;
  }
}

// Lets the scan run for the cycles asked for, then types ESC in the middle of the next
// pause, so that the last cycle counted has been drawn whole.
bool Run::Scan(std::string& error) {
  for (int cycle = 1; cycle <= plan_.cycles; ++cycle) {
    double start = result_.startsMs.front() + cycle * plan_.periodMs;
    Got got = plan_.periodMs > 0 ? Read(start, Until::kDeadline)
                                 : Read(NowMs() + kSilentCycleMs, Until::kBurst);
    if (got == Got::kClosed || (plan_.periodMs <= 0 && got != Got::kBurst)) {
      error = got == Got::kClosed ? "the program ended while scanning"
                                  : "the scan stopped: no output for 5 s";
      return false;
    }
    if (plan_.periodMs <= 0) start = burstMs_;
    result_.startsMs.push_back(start);
    Snapshot(static_cast<std::size_t>(cycle));
    if (cycle == 1 && counts_.open() && firstAllocations_ <= 0) {
      error = "the allocation counter counted nothing: was it preloaded?";
      return false;
    }
  }
  Read(result_.startsMs.back() + kQuietMs, Until::kDeadline);
  Type(child_, "\x1b");
  return true;
}

// Cuts the stream in the middle of each quiet spell before a cycle's start.
void Run::CountCycleBytes() {
  const std::vector<double>& starts = result_.startsMs;
  for (std::size_t i = 1; i < starts.size(); ++i) {
    double from = starts[i - 1] - kQuietMs / 2;
    double to = starts[i] - kQuietMs / 2;
    std::size_t bytes = 0;
    for (const Chunk& chunk : chunks_)
      if (chunk.atMs >= from && chunk.atMs < to) bytes += chunk.bytes;
    result_.cycleBytes.push_back(bytes);
  }
}

Launch LaunchFor(const RunPlan& plan, const SharedCounts& counts) {
  Launch launch;
  launch.argv.push_back(plan.program);
  for (const std::string& arg : plan.arguments) launch.argv.push_back(arg);
  // A fixed terminal type and character set, so that runs compare on any host.
  launch.environment = {{"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
  if (counts.open()) {
    launch.environment.emplace_back("LD_PRELOAD", plan.preload);
    launch.environment.emplace_back(kAllocFdVariable, std::to_string(counts.fd()));
  }
  return launch;
}

std::string DescribeEnding(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("signal ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

}  // namespace

bool RunScan(const RunPlan& plan, RunResult& result, std::string& error) {
  SharedCounts counts;
  if (!plan.preload.empty() && !counts.Open(error)) return false;
  Child child;
  if (!Spawn(LaunchFor(plan, counts), child, error)) return false;
  Run run(plan, child, counts, result);
  bool scanned = run.StartUp(error) && run.Scan(error);
  result.ending = Reap(child, scanned ? kExitMs : 0);
  if (!scanned) return false;
  if (!WIFEXITED(result.ending.status) || WEXITSTATUS(result.ending.status) != 0) {
    error = "the program did not end cleanly on ESC: " + DescribeEnding(result.ending.status);
    return false;
  }
  run.CountCycleBytes();
  return true;
}

}  // namespace bench
