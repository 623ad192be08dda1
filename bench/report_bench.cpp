// The benchmark of reading recordings: an hour and a day (3600 and 86400 cycles, 96 rows
// each) made by the generator, and an hour of a card ten times as noisy (whose charts need two
// points a stretch of time, the page's largest), each drawn by the page program as a user
// runs it, beside a plain read of the same file in the same run (`cat FILE > /dev/null` and
// `wc -l FILE`), and replayed by the simulator: the time to its first screen in a
// pseudo-terminal, one cycle without a terminal, and every cycle of the file without a
// terminal on a clock that does not wait (the preloaded NOPAUSES), so that a day's replay
// takes the time of its work alone. Wall time, processor time and peak resident memory from
// wait4, the page's size, and the page's time as a multiple of `wc -l`'s and `cat`'s. Each
// command runs three times; the median is given. With --batch, a batch of recordings (50 of
// an hour by default, their noise from 1 to 5 counts) drawn as one page with its summary,
// beside the first of them drawn alone.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "bench/pty.hpp"

namespace {

constexpr int kRuns = 3;
constexpr long kCycles[] = {3600, 86400};
constexpr long kNoisyCycles = 3600;
constexpr int kNoise = 10;  // counts, against the default card's 1

struct Figures {
  double wall = 0;  // seconds
  double cpu = 0;   // user and system, seconds
  long peakKiB = 0;
  bool ok = false;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs `argv` with its standard output to `out` (a file name) and returns its figures.
Figures Once(const std::vector<std::string>& argv, const char* out, const Environment& env = {}) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(127);
    int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, STDERR_FILENO) < 0) _exit(127);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    execv(args[0], args.data());
    _exit(127);
  }
  Figures f;
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return f;
  std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  f.wall = wall.count();
  f.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  f.peakKiB = usage.ru_maxrss;
  f.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return f;
}

Figures MedianOf(std::vector<Figures> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const Figures& a, const Figures& b) { return a.wall < b.wall; });
  return runs[kRuns / 2];
}

Figures Median(const std::vector<std::string>& argv, const char* out, const Environment& env = {}) {
  std::vector<Figures> runs;
  for (int i = 0; i < kRuns; ++i) {
    runs.push_back(Once(argv, out, env));
    if (!runs.back().ok) return runs.back();
  }
  return MedianOf(runs);
}

// The replay on an 80 x 50 pseudo-terminal, from its start to the first byte of its first
// screen (the dialogue's), then ended; its peak memory is what it had taken by then.
Figures FirstScreen(const std::string& sim, const std::string& file) {
  bench::Launch launch;
  launch.argv = {sim, "--replay", file};
  launch.environment = {{"TERM", "xterm-256color"}};
  launch.errorsToNull = true;
  bench::Child child;
  std::string error;
  Figures f;
  double start = bench::NowMs();
  if (!bench::Spawn(launch, child, error)) return f;
  char buffer[4096];
  long n = bench::ReadUntil(child, start + 60000, buffer, sizeof buffer);
  f.wall = (bench::NowMs() - start) / 1e3;
  kill(child.pid, SIGTERM);
  bench::Ending end = bench::Reap(child, 5000);
  f.cpu = static_cast<double>(end.usage.ru_utime.tv_sec + end.usage.ru_stime.tv_sec) +
          static_cast<double>(end.usage.ru_utime.tv_usec + end.usage.ru_stime.tv_usec) / 1e6;
  f.peakKiB = end.usage.ru_maxrss;
  f.ok = n > 0;
  return f;
}

Figures FirstScreenMedian(const std::string& sim, const std::string& file) {
  std::vector<Figures> runs;
  for (int i = 0; i < kRuns; ++i) {
    runs.push_back(FirstScreen(sim, file));
    if (!runs.back().ok) return runs.back();
  }
  return MedianOf(runs);
}

long SizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

void Line(const char* what, const Figures& f) {
  std::printf("  %-34s %7.3f s wall, %7.3f s processor, peak %5.1f MB (ru_maxrss %ld KiB)\n", what,
              f.wall, f.cpu, static_cast<double>(f.peakKiB) / 1024.0, f.peakKiB);
}

struct Programs {
  std::string generator, report, sim, noPauses;
};

void Ratio(const Figures& page, const Figures& wc, const Figures& cat) {
  std::printf("  the page: %.1f x wc -l's time, %.1f x cat's\n", page.wall / wc.wall,
              page.wall / cat.wall);
}

// The simulator replaying the recording: its first screen, a cycle without a terminal, and
// all of its cycles on a clock that does not wait.
bool Replays(const Programs& p, const std::string& file, long n) {
  Figures first = FirstScreenMedian(p.sim, file);
  Figures one = Median({p.sim, "--replay", file, "--cycles", "1"}, "/dev/null");
  // "-": no clock that does not wait in this build, and no replay of every cycle.
  bool every = p.noPauses != "-";
  Figures all = every ? Median({p.sim, "--replay", file, "--cycles", std::to_string(n)},
                               "/dev/null", {{"LD_PRELOAD", p.noPauses}})
                      : one;
  if (!first.ok || !one.ok || !all.ok) {
    std::fprintf(stderr, "a replay failed on %s\n", file.c_str());
    return false;
  }
  Line("kestrawl-diag-sim --replay: 1st screen", first);
  Line("--replay FILE --cycles 1", one);
  std::string cycles = "--cycles " + std::to_string(n) + ", no pauses";
  if (every) Line(cycles.c_str(), all);
  return true;
}

// Makes, draws and replays one recording; the page's time per cycle in milliseconds, or -1.
double Draw(const std::string& work, const Programs& p, long n, int noise) {
  std::string file = work + "/card-" + std::to_string(n) + ".csv";
  std::string page = work + "/card-" + std::to_string(n) + ".html";
  if (!Once({p.generator, std::to_string(n), file, std::to_string(noise)}, "/dev/null").ok) {
    std::fprintf(stderr, "the generator failed for %ld cycles\n", n);
    return -1;
  }
  std::printf("a recording of %ld cycles, noise %d count%s: %ld rows, %.1f MB\n", n, noise,
              noise == 1 ? "" : "s", n * 96, static_cast<double>(SizeOf(file)) / 1e6);
  Figures cat = Median({"/bin/cat", file}, "/dev/null");
  Figures wc = Median({"/usr/bin/wc", "-l", file}, "/dev/null");
  Figures drawn = Median({p.report, file, "-o", page}, "/dev/null");
  if (!cat.ok || !wc.ok || !drawn.ok) {
    std::fprintf(stderr, "a command failed on %s\n", file.c_str());
    return -1;
  }
  Line("cat FILE > /dev/null", cat);
  Line("wc -l FILE", wc);
  Line("kestrawl-diag-report FILE -o PAGE", drawn);
  Ratio(drawn, wc, cat);
  std::printf("  the page: %.0f KB (%ld bytes)\n", static_cast<double>(SizeOf(page)) / 1e3,
              SizeOf(page));
  bool replayed = noise != 1 || Replays(p, file, n);
  std::remove(file.c_str());
  std::remove(page.c_str());
  return replayed ? drawn.wall / static_cast<double>(n) * 1e3 : -1;
}

// Makes `cards` recordings of `n` cycles and draws them as one page with their summary;
// false when a command failed.
bool DrawBatch(const std::string& work, const std::string& generator, const std::string& report,
               long cards, long n) {
  std::vector<std::string> files;
  long bytes = 0;
  for (long i = 1; i <= cards; ++i) {
    files.push_back(work + "/batch-" + std::to_string(i) + ".csv");
    if (!Once({generator, std::to_string(n), files.back(), std::to_string(1 + (i - 1) % 5)},
              "/dev/null")
             .ok) {
      std::fprintf(stderr, "the generator failed for card %ld\n", i);
      for (const std::string& file : files) std::remove(file.c_str());
      return false;
    }
    bytes += SizeOf(files.back());
  }
  std::string page = work + "/batch.html", summary = work + "/batch-summary.csv";
  std::vector<std::string> argv = {report};
  argv.insert(argv.end(), files.begin(), files.end());
  argv.insert(argv.end(), {"-o", page, "--summary", summary});
  std::printf("a batch of %ld recordings of %ld cycles, noise 1 to 5 counts: %ld rows, %.1f MB\n",
              cards, n, cards * n * 96, static_cast<double>(bytes) / 1e6);
  Figures alone = Median({report, files[0], "-o", work + "/alone.html"}, "/dev/null");
  Figures batch = Median(argv, "/dev/null");
  bool ok = alone.ok && batch.ok;
  if (ok) {
    Line("kestrawl-diag-report FILE -o PAGE", alone);
    Line("kestrawl-diag-report FILES -o PAGE", batch);
    std::printf("  a card in the batch: %.3f s; the page: %.0f KB, the summary: %ld bytes\n",
                batch.wall / static_cast<double>(cards), static_cast<double>(SizeOf(page)) / 1e3,
                SizeOf(summary));
  } else {
    std::fprintf(stderr, "the page program failed on the batch\n");
  }
  for (const std::string& file : files) std::remove(file.c_str());
  for (const std::string& file : {page, summary, work + "/alone.html"}) std::remove(file.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[3], "--batch") == 0) {
    long cards = argc > 4 ? std::strtol(argv[4], nullptr, 10) : 50;
    long n = argc > 5 ? std::strtol(argv[5], nullptr, 10) : 3600;
    char dir[] = "/tmp/kestrawl-bench-report-XXXXXX";
    if (cards <= 0 || n <= 0 || mkdtemp(dir) == nullptr) return 2;
    bool ok = DrawBatch(dir, argv[1], argv[2], cards, n);
    rmdir(dir);
    return ok ? 0 : 1;
  }
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr,
                 "Usage: kestrawl-bench-report GENERATOR REPORT SIM NOPAUSES [CYCLES]\n"
                 "       kestrawl-bench-report GENERATOR REPORT --batch [CARDS [CYCLES]]\n"
                 "Draws recordings of an hour and a day and a noisy hour (or one of CYCLES\n"
                 "alone) with REPORT (kestrawl-diag-report), beside cat and wc -l of the same\n"
                 "file, and replays them with SIM (kestrawl-diag-sim), all cycles with the\n"
                 "NOPAUSES library preloaded (- for none: that replay left out); or draws a\n"
                 "batch of CARDS recordings (50) of CYCLES (3600) as one page.\n");
    return 2;
  }
  Programs programs{argv[1], argv[2], argv[3], argv[4]};
  std::vector<long> cycles(std::begin(kCycles), std::end(kCycles));
  if (argc == 6) cycles = {std::strtol(argv[5], nullptr, 10)};
  if (cycles[0] <= 0) return 2;
  char dir[] = "/tmp/kestrawl-bench-report-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    std::fprintf(stderr, "cannot make a directory for the recordings: %s\n", std::strerror(errno));
    return 1;
  }
  std::string work = dir;
  std::vector<double> perCycle;
  int status = 0;
  for (long n : cycles) {
    double ms = Draw(work, programs, n, 1);
    if (ms < 0) {
      status = 1;
      break;
    }
    perCycle.push_back(ms);
  }
  if (status == 0 && argc == 5 && Draw(work, programs, kNoisyCycles, kNoise) < 0) status = 1;
  if (perCycle.size() > 1) {
    std::printf("time per cycle drawn:");
    for (std::size_t i = 0; i < perCycle.size(); ++i)
      std::printf(" %.4f ms (%ld cycles)", perCycle[i], cycles[i]);
    std::printf("\n");
  }
  rmdir(dir);
  return status;
}
