#include "bench/pty.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace bench {

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

namespace {

[[noreturn]] void RunChild(const Launch& launch) {
  // A size in the environment would win over the terminal's own.
  unsetenv("LINES");
  unsetenv("COLUMNS");
  for (const auto& [name, value] : launch.environment) setenv(name.c_str(), value.c_str(), 1);
  if (launch.baud > 0) {
    speed_t speed = launch.baud == 9600 ? B9600 : launch.baud == 19200 ? B19200 : B38400;
    termios line{};
    tcgetattr(STDIN_FILENO, &line);
    cfsetospeed(&line, speed);
    cfsetispeed(&line, speed);
    tcsetattr(STDIN_FILENO, TCSANOW, &line);
  }
  if (launch.errorsToNull) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
  }
  std::vector<char*> argv;
  for (const std::string& arg : launch.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
  _exit(127);
}

}  // namespace

bool Spawn(const Launch& launch, Child& child, std::string& error) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(launch.rows);
  size.ws_col = static_cast<unsigned short>(launch.columns);
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) RunChild(launch);
  child.master = master;
  child.pid = pid;
  return true;
}

long ReadUntil(const Child& child, double deadlineMs, char* buffer, std::size_t size) {
  for (;;) {
    double left = deadlineMs - NowMs();
    if (left <= 0) return 0;
    pollfd p{child.master, POLLIN, 0};
    int ready = poll(&p, 1, static_cast<int>(std::ceil(left)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return ready < 0 ? -1 : 0;
    ssize_t n = read(child.master, buffer, size);
    if (n > 0) return static_cast<long>(n);
    if (n < 0 && errno == EINTR) continue;
    return -1;  // EIO: the last holder of the terminal's other side has closed it
  }
}

void Type(const Child& child, std::string_view keys) {
  while (!keys.empty()) {
    ssize_t n = write(child.master, keys.data(), keys.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    keys.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::int64_t CpuNanos(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/schedstat", static_cast<int>(pid));
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return -1;
  long long nanos = -1;
  if (std::fscanf(file, "%lld", &nanos) != 1) nanos = -1;
  std::fclose(file);
  return nanos;
}

Ending Reap(Child& child, double timeoutMs) {
  Ending ending;
  double deadline = NowMs() + timeoutMs;
  char sink[4096];
  bool open = true;
  for (;;) {
    pid_t done = wait4(child.pid, &ending.status, WNOHANG, &ending.usage);
    if (done == child.pid) break;
    if (NowMs() >= deadline) {
      kill(child.pid, SIGKILL);
      wait4(child.pid, &ending.status, 0, &ending.usage);
      break;
    }
    // Keep reading, so that a program writing its last screen never blocks on a full
    // terminal.
    double step = NowMs() + 10;
    if (!open || ReadUntil(child, step, sink, sizeof sink) < 0) {
      open = false;
      usleep(5000);
    }
  }
  close(child.master);
  child.master = -1;
  return ending;
}

}  // namespace bench
