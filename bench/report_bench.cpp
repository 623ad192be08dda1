// The page program's benchmark: recordings of a quarter, a half and a whole hour (900, 1800
// and 3600 cycles, 96 rows each) made by the generator, and a whole hour of a card ten
// times as noisy (whose charts need two points a stretch of time, the page's largest),
// each drawn by the page program as a user runs it, beside a plain read of the same file in the
// same run (`cat FILE > /dev/null` and `wc -l FILE`): wall time, processor time and peak resident
// memory from wait4, and the page's size. Each command runs three times; the median is given.
// With --batch, a batch of recordings (50 of an hour by default, their noise from 1 to 5
// counts) drawn as one page with its summary, beside the first of them drawn alone.
#include <fcntl.h>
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
#include <vector>

namespace {

constexpr int kRuns = 3;
constexpr long kCycles[] = {900, 1800, 3600};
constexpr long kNoisyCycles = 3600;
constexpr int kNoise = 10;  // counts, against the default card's 1

struct Figures {
  double wall = 0;  // seconds
  double cpu = 0;   // user and system, seconds
  long peakKiB = 0;
  bool ok = false;
};

// Runs `argv` with its standard output to `out` (a file name) and returns its figures.
Figures Once(const std::vector<std::string>& argv, const char* out) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(127);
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

Figures Median(const std::vector<std::string>& argv, const char* out) {
  std::vector<Figures> runs;
  for (int i = 0; i < kRuns; ++i) {
    runs.push_back(Once(argv, out));
    if (!runs.back().ok) return runs.back();
  }
  std::sort(runs.begin(), runs.end(),
            [](const Figures& a, const Figures& b) { return a.wall < b.wall; });
  return runs[kRuns / 2];
}

long SizeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

void Line(const char* what, const Figures& f) {
  std::printf("  %-34s %7.3f s wall, %7.3f s processor, peak %5.1f MB (ru_maxrss %ld KiB)\n", what,
              f.wall, f.cpu, static_cast<double>(f.peakKiB) / 1024.0, f.peakKiB);
}

// Makes and draws one recording; the page's time per cycle in milliseconds, or -1.
double Draw(const std::string& work, const std::string& generator, const std::string& report,
            long n, int noise) {
  std::string file = work + "/card-" + std::to_string(n) + ".csv";
  std::string page = work + "/card-" + std::to_string(n) + ".html";
  if (!Once({generator, std::to_string(n), file, std::to_string(noise)}, "/dev/null").ok) {
    std::fprintf(stderr, "the generator failed for %ld cycles\n", n);
    return -1;
  }
  std::printf("a recording of %ld cycles, noise %d count%s: %ld rows, %.1f MB\n", n, noise,
              noise == 1 ? "" : "s", n * 96, static_cast<double>(SizeOf(file)) / 1e6);
  Figures cat = Median({"/bin/cat", file}, "/dev/null");
  Figures wc = Median({"/usr/bin/wc", "-l", file}, "/dev/null");
  Figures drawn = Median({report, file, "-o", page}, "/dev/null");
  if (!cat.ok || !wc.ok || !drawn.ok) {
    std::fprintf(stderr, "a command failed on %s\n", file.c_str());
    return -1;
  }
  Line("cat FILE > /dev/null", cat);
  Line("wc -l FILE", wc);
  Line("kestrawl-diag-report FILE -o PAGE", drawn);
  std::printf("  the page: %.0f KB (%ld bytes)\n", static_cast<double>(SizeOf(page)) / 1e3,
              SizeOf(page));
  std::remove(file.c_str());
  std::remove(page.c_str());
  return drawn.wall / static_cast<double>(n) * 1e3;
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
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr,
                 "Usage: kestrawl-bench-report GENERATOR REPORT [CYCLES]\n"
                 "       kestrawl-bench-report GENERATOR REPORT --batch [CARDS [CYCLES]]\n"
                 "Draws recordings of 900, 1800 and 3600 cycles and a noisy one of 3600\n"
                 "(or one of CYCLES alone) with REPORT (kestrawl-diag-report), beside cat\n"
                 "and wc -l of the same file; or a batch of CARDS recordings (50) of CYCLES\n"
                 "(3600) as one page.\n");
    return 2;
  }
  std::string generator = argv[1], report = argv[2];
  std::vector<long> cycles(std::begin(kCycles), std::end(kCycles));
  if (argc == 4) cycles = {std::strtol(argv[3], nullptr, 10)};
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
    double ms = Draw(work, generator, report, n, 1);
    if (ms < 0) {
      status = 1;
      break;
    }
    perCycle.push_back(ms);
  }
  if (status == 0 && argc == 3 && Draw(work, generator, report, kNoisyCycles, kNoise) < 0)
    status = 1;
  if (perCycle.size() > 1) {
    std::printf("time per cycle drawn:");
    for (std::size_t i = 0; i < perCycle.size(); ++i)
      std::printf(" %.4f ms (%ld cycles)", perCycle[i], cycles[i]);
    std::printf("\n");
  }
  rmdir(dir);
  return status;
}
