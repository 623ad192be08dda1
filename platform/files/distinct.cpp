#include "platform/files/distinct.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "messages/escape.hpp"
#include "messages/exit_status.hpp"
#include "messages/messages.hpp"
#include "platform/files.hpp"

namespace distinct {

namespace {

// The regular file an entry stands for; false for none (not there yet, or not a file).
bool Identity(const File& f, struct stat& st) {
  int got = f.name == nullptr ? files::OpenStat(STDOUT_FILENO, &st) : files::Stat(f.name, &st);
  return got == 0 && S_ISREG(st.st_mode);
}

std::string Named(const File& f) {
  if (f.name == nullptr) return f.what;
  return std::string(f.what) + " '" + escape::Text(f.name) + "'";
}

}  // namespace

int Check(const File* files, int count) {
  for (int i = 0; i < count; ++i) {
    struct stat mine;
    if (!files[i].output || !Identity(files[i], mine)) continue;
    for (int j = 0; j < count; ++j) {
      struct stat other;
      if (j == i || !Identity(files[j], other)) continue;
      if (mine.st_dev != other.st_dev || mine.st_ino != other.st_ino) continue;
      // Two outputs are told once, the later one given as the one that would write over.
      if (files[j].output && j > i) continue;
      messages::Error("%s is the same file as %s, which it would %s; give it a file of its own",
                      Named(files[i]).c_str(), Named(files[j]).c_str(),
                      files[j].output ? "write over" : "replace");
      return 2;
    }
  }
  return exit_status::kRun;
}

}  // namespace distinct
