// The benchmark's entry: runs the simulator as a technician would, on the default noisy
// card beside a bare loop of the same sleeps, on a steady one, and on the noisy card while
// recording, and prints one line per figure; then on a terminal line unthrottled and at
// 19200 and 9600 baud, timed by the program's own recording and set beside the screens the
// far end of the line showed; then the compact screen, in 80 x 24, unthrottled and at 9600.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bare_loop.hpp"
#include "bench/line_run.hpp"
#include "bench/repaint.hpp"
#include "bench/scan_run.hpp"

namespace {

// 1000 ms a cycle plus 1 ms after each of the 96 conversions: no cycle can be shorter.
constexpr double kFloorMs = 1096;
constexpr int kLeastCycles = 2;

struct Options {
  int cycles = 10;
  std::string preload;
  std::string program;
  std::string term = "xterm-256color";  // on the lines
};

struct LineCase {
  const char* name;
  double bytesPerSecond;  // a serial line's 10 bits a byte: a tenth of its baud rate
};
constexpr LineCase kLines[] = {
    {"unthrottled", 0}, {"19200 baud", 1920}, {"9600 baud", 960}, {"2400 baud", 240}};
// The compact screen, in a terminal of 80 x 24, on the fastest and the slowest line.
constexpr int kCompactRows = 24;
constexpr LineCase kCompactLines[] = {{"80 x 24, unthrottled", 0}, {"80 x 24, 9600 baud", 960}};

void Usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: kestrawl-bench [--cycles N] [--preload LIBRARY] [--term TYPE] PROGRAM\n"
               "Runs PROGRAM (kestrawl-diag-sim) in an 80 x 50 pseudo-terminal for N scan cycles\n"
               "(default 10, at least %d) and prints its timing, processor time, output and\n"
               "memory. LIBRARY is the allocation counter to preload for the allocation count.\n"
               "Then runs it on a terminal line, unthrottled and at 19200 and 9600 baud, in\n"
               "TERM=TYPE (default xterm-256color), and prints what the far end saw.\n",
               kLeastCycles);
}

// Returns -1 to run, otherwise the exit status.
int Parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      Usage(stdout);
      return 0;
    }
    if ((arg == "--cycles" || arg == "--preload" || arg == "--term") && i + 1 < argc) {
      std::string value = argv[++i];
      if (arg == "--preload") {
        options.preload = value;
        continue;
      }
      if (arg == "--term") {
        options.term = value;
        continue;
      }
      char* end = nullptr;
      long cycles = std::strtol(value.c_str(), &end, 10);
      if (*end != '\0' || cycles < kLeastCycles || cycles > 10000) {
        std::fprintf(stderr, "kestrawl-bench: --cycles needs a whole number from %d on\n",
                     kLeastCycles);
        return 2;
      }
      options.cycles = static_cast<int>(cycles);
    } else if (arg.empty() || arg[0] == '-' || !options.program.empty()) {
      std::fprintf(stderr, "kestrawl-bench: unexpected argument '%s'; try --help\n", argv[i]);
      return 2;
    } else {
      options.program = arg;
    }
  }
  if (options.program.empty()) {
    Usage(stderr);
    return 2;
  }
  return -1;
}

// What the program says to --help, to see which options it has.
std::string HelpText(const std::string& program) {
  int out[2];
  if (pipe(out) != 0) return "";
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    execl(program.c_str(), program.c_str(), "--help", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[1024];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  if (pid > 0) waitpid(pid, nullptr, 0);
  return text;
}

template <typename T>
T Median(std::vector<T> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::vector<double> Periods(const std::vector<double>& starts) {
  std::vector<double> periods;
  for (std::size_t i = 1; i < starts.size(); ++i) periods.push_back(starts[i] - starts[i - 1]);
  return periods;
}

// The first cycle's start is left out of its periods: its titles and headers are new, so its
// first output comes with its first rows, while a later cycle's first output is the first
// frame that changed something, a frame (16 ms) into it.
std::vector<double> Periods(const bench::RunResult& run) {
  return Periods(std::vector<double>(run.startsMs.begin() + 1, run.startsMs.end()));
}

// From the first start to the last: a start found a frame late (its first rows unchanged,
// so nothing was sent for them) moves two periods, by as much each way, and not this.
double MeanPeriod(const std::vector<double>& starts) {
  return (starts.back() - starts.front()) / static_cast<double>(starts.size() - 1);
}

// The bare loop's processor time a cycle, over as many cycles as the program's is taken
// over, once both run steadily.
double BareCpuMs(const bench::BareResult& bare, int cycles) {
  std::size_t last = std::min(bare.cpuMs.size() - 1, static_cast<std::size_t>(cycles) + 1);
  return (bare.cpuMs[last] - bare.cpuMs[1]) / static_cast<double>(last - 1);
}

double Ms(const timeval& t) {
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

void PrintPeriod(const char* who, const std::vector<double>& starts) {
  std::vector<double> periods = Periods(starts);
  double mean = MeanPeriod(starts);
  double median = Median(periods);
  double worst = *std::max_element(periods.begin(), periods.end());
  std::printf(
      "cycle period, %s: mean %.1f ms, median %.1f, worst %.1f; %.4f, %.4f and %.4f x the %.0f "
      "ms floor\n",
      who, mean, median, worst, mean / kFloorMs, median / kFloorMs, worst / kFloorMs, kFloorMs);
}

void PrintCpu(const bench::RunResult& run, const bench::BareResult& bare) {
  const rusage& u = run.ending.usage;
  std::printf("processor time per cycle: ");
  if (run.steadyCpuMs < 0) {
    std::printf("n/a (the host does not account it per process)\n");
    return;
  }
  double bareMs = bare.cpuMs.size() >= 3 ? BareCpuMs(bare, run.steadyCycles) : -1;
  std::printf("%.3f ms user + system (cycles 2 to %d), the bare loop's %.3f ms: %.2f x",
              run.steadyCpuMs, run.steadyCycles + 1, bareMs,
              bareMs > 0 ? run.steadyCpuMs / bareMs : 0.0);
  std::printf("; whole run %.1f ms user, %.1f ms system\n", Ms(u.ru_utime), Ms(u.ru_stime));
}

void PrintBytes(const char* card, const bench::RunResult* run, const char* missing) {
  std::printf("bytes per cycle, %s: ", card);
  if (run == nullptr) {
    std::printf("%s\n", missing);
    return;
  }
  // The first cycle paints the cleared screen whole; the line's load is what comes after.
  std::vector<std::size_t> after(run->cycleBytes.begin() + 1, run->cycleBytes.end());
  std::size_t median = Median(after);
  std::printf("median %zu (cycles 2 to %zu), %.3f x a full repaint (%zu bytes)\n", median,
              run->cycleBytes.size(),
              static_cast<double>(median) / static_cast<double>(bench::FullRepaintBytes()),
              bench::FullRepaintBytes());
}

void PrintMemory(const bench::RunResult& run) {
  long kib = run.ending.usage.ru_maxrss;
  std::printf("peak resident memory: %.1f MB (ru_maxrss %ld KiB)\n",
              static_cast<double>(kib) / 1024.0, kib);
}

void PrintAllocations(const bench::RunResult& run) {
  std::printf("heap allocations per cycle once scanning: ");
  if (run.steadyAllocations < 0) {
    std::printf("n/a (no allocation counter preloaded)\n");
    return;
  }
  std::printf("%.1f (%lld in cycles 2 to %d; %lld before)\n",
              static_cast<double>(run.steadyAllocations) / run.steadyCycles, run.steadyAllocations,
              run.steadyCycles + 1, run.startAllocations);
}

// What recording adds to the noisy card's cycle: its period, processor time and heap. Each
// of the two runs had a bare loop of its own beside it, so that their processor times are
// compared as ratios to what the machine itself cost at the time.
void PrintRecording(const bench::RunResult* run, const bench::BareResult& bare,
                    const bench::RunResult& noisy, const bench::BareResult& noisyBare) {
  std::printf("recording (--record FILE): ");
  if (run == nullptr) {
    std::printf("n/a (needs --record)\n");
    return;
  }
  std::printf("cycle period median %.1f ms (%.1f without)", Median(Periods(*run)),
              Median(Periods(noisy)));
  if (run->steadyCpuMs >= 0 && noisy.steadyCpuMs >= 0 && bare.cpuMs.size() >= 3 &&
      noisyBare.cpuMs.size() >= 3)
    std::printf(", processor time per cycle %.2f x its bare loop's (%.2f x without)",
                run->steadyCpuMs / BareCpuMs(bare, run->steadyCycles),
                noisy.steadyCpuMs / BareCpuMs(noisyBare, noisy.steadyCycles));
  if (run->steadyAllocations >= 0)
    std::printf(", heap allocations per cycle %.1f",
                static_cast<double>(run->steadyAllocations) / run->steadyCycles);
  std::printf("\n");
}

std::string Times(const std::vector<std::size_t>& values) {
  return values.empty() ? "n/a" : std::to_string(Median(values));
}

// The three lines a terminal line's run prints: the scan's timing by its own clock, the
// screen at the far end, and the bytes beside their floor.
void PrintLine(const char* name, const bench::LineResult& run, const bench::LineResult& free) {
  std::vector<double> periods = Periods(run.startsMs);
  double mean = MeanPeriod(run.startsMs);
  double freeMean = MeanPeriod(free.startsMs);
  std::printf(
      "line, %s: cycle period mean %.1f ms, longest %.1f, shortest rest %.0f (its recording, "
      "%d cycles); %.4f x the unthrottled run's\n",
      name, mean, *std::max_element(periods.begin(), periods.end()),
      *std::min_element(run.restsMs.begin(), run.restsMs.end()), run.cycles, mean / freeMean);
  // The first cycle's screen comes after the cleared screen's whole first paint; the lag
  // that lasts is the later cycles'.
  std::vector<double> later(run.lagsMs.begin() + 1, run.lagsMs.end());
  auto worst = std::max_element(later.begin(), later.end());
  std::printf(
      "line, %s: screen lag (cycles 2 on) median %.0f ms, worst %.0f (cycle %d), the first "
      "cycle's %.0f; ESC to the last screen shown %.0f ms, to the program's end %.0f ms; the "
      "last screen shown %s the last cycle's\n",
      name, Median(later), *worst, static_cast<int>(worst - later.begin()) + 2, run.lagsMs.front(),
      run.escToScreenMs, run.escToEndMs, run.lastScreenIsLastCycle ? "is" : "is NOT");
  std::size_t bytes = run.cycleBytes.empty() ? 0 : Median(run.cycleBytes);
  std::size_t floor = run.cycleFloor.empty() ? 0 : Median(run.cycleFloor);
  std::printf("line, %s: bytes per cycle median %s (cycles 2 to %d), the floor %s: %.2f x", name,
              Times(run.cycleBytes).c_str(), run.cycles, Times(run.cycleFloor).c_str(),
              floor > 0 ? static_cast<double>(bytes) / static_cast<double>(floor) : 0.0);
  if (run.unknownSequences > 0)
    std::printf(" (%d control sequences the far end did not know)", run.unknownSequences);
  std::printf("\n");
}

bool Run(const bench::RunPlan& plan, bench::RunResult& result, const char* card) {
  std::string error;
  if (bench::RunScan(plan, result, error)) return true;
  std::fprintf(stderr, "kestrawl-bench: the run on the %s failed: %s\n", card, error.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int status = Parse(argc, argv, options);
  if (status >= 0) return status;

  bench::BareLoop loop;
  std::string error;
  if (!bench::StartBareLoop(options.cycles + 1, loop, error)) {
    std::fprintf(stderr, "kestrawl-bench: %s\n", error.c_str());
    return 1;
  }
  bench::RunPlan noisy{options.program, {}, options.preload, options.cycles, 0};
  bench::RunResult noisyRun;
  bool ran = Run(noisy, noisyRun, "noisy card");
  bench::BareResult bare = bench::FinishBareLoop(loop);
  if (!ran) return 1;

  // A steady card sends only what the program chooses to send, maybe nothing in a cycle,
  // so its cycles are taken to last as long as the noisy card's.
  bool canSteady = HelpText(options.program).find("--noise") != std::string::npos;
  bench::RunResult steadyRun;
  if (canSteady) {
    bench::RunPlan steady{
        options.program, {"--noise", "0"}, "", options.cycles, Median(Periods(noisyRun))};
    if (!Run(steady, steadyRun, "steady card")) return 1;
  }

  // The recording goes to a file in a directory of its own, as a file that exists is refused.
  bool canRecord = HelpText(options.program).find("--record") != std::string::npos;
  bench::RunResult recordRun;
  bench::BareLoop recordLoop;
  bench::BareResult recordBare;
  if (canRecord) {
    // The directory first, so that a benchmark that cannot make one leaves no bare loop
    // running.
    char dir[] = "/tmp/kestrawl-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
      std::fprintf(stderr, "kestrawl-bench: cannot make a directory for the recording: %s\n",
                   std::strerror(errno));
      return 1;
    }
    if (!bench::StartBareLoop(options.cycles + 1, recordLoop, error)) {
      std::fprintf(stderr, "kestrawl-bench: %s\n", error.c_str());
      rmdir(dir);
      return 1;
    }
    std::string file = std::string(dir) + "/cycles.csv";
    bench::RunPlan recorded{
        options.program, {"--record", file}, options.preload, options.cycles, 0};
    bool ran = Run(recorded, recordRun, "noisy card while recording");
    recordBare = bench::FinishBareLoop(recordLoop);
    std::remove(file.c_str());
    rmdir(dir);
    if (!ran) return 1;
  }

  bench::LineResult lines[std::size(kLines)];
  for (std::size_t i = 0; canRecord && i < std::size(kLines); ++i) {
    bench::LinePlan plan{options.program, options.term, options.cycles, kLines[i].bytesPerSecond};
    if (!bench::RunOnLine(plan, lines[i], error)) {
      std::fprintf(stderr, "kestrawl-bench: the run on the line, %s, failed: %s\n", kLines[i].name,
                   error.c_str());
      return 1;
    }
  }

  bench::LineResult compactLines[std::size(kCompactLines)];
  for (std::size_t i = 0; canRecord && i < std::size(kCompactLines); ++i) {
    bench::LinePlan plan{options.program, options.term, options.cycles,
                         kCompactLines[i].bytesPerSecond};
    plan.rows = kCompactRows;
    if (!bench::RunOnLine(plan, compactLines[i], error)) {
      std::fprintf(stderr, "kestrawl-bench: the run on the line, %s, failed: %s\n",
                   kCompactLines[i].name, error.c_str());
      return 1;
    }
  }

  std::printf("%s in an 80 x 50 pseudo-terminal (TERM=xterm-256color), %d cycles a run\n",
              options.program.c_str(), options.cycles);
  PrintPeriod("the program (cycles 2 on)",
              std::vector<double>(noisyRun.startsMs.begin() + 1, noisyRun.startsMs.end()));
  PrintPeriod("the bare loop beside it", bare.startsMs);
  PrintCpu(noisyRun, bare);
  PrintBytes("noisy card (default)", &noisyRun, "");
  PrintBytes("steady card (--noise 0)", canSteady ? &steadyRun : nullptr, "n/a (needs --noise)");
  PrintMemory(noisyRun);
  PrintAllocations(noisyRun);
  PrintRecording(canRecord ? &recordRun : nullptr, recordBare, noisyRun, bare);
  if (!canRecord) {
    std::printf("on a line: n/a (needs --record)\n");
    return 0;
  }
  std::printf(
      "on a line (TERM=%s, read at its rate, its writer stopped with %zu bytes waiting), "
      "recording:\n",
      options.term.c_str(), bench::LinePlan{}.bufferBytes);
  for (std::size_t i = 0; i < std::size(kLines); ++i) PrintLine(kLines[i].name, lines[i], lines[0]);
  std::printf("the compact screen (a terminal of 80 x 24), on the same lines:\n");
  for (std::size_t i = 0; i < std::size(kCompactLines); ++i)
    PrintLine(kCompactLines[i].name, compactLines[i], compactLines[0]);
  return 0;
}
