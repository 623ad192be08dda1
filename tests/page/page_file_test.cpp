// The page's file when a signal ends the run halfway through the page, and when the page is
// written whole: on a file system that makes files without a name, and on one that does not
// (a filter makes this process's refuse them), where the page is written under a temporary
// name. Either way nothing but the page is ever left in its directory, and an older page
// stays as it was until the new one is whole. Each case runs in a child of its own, which
// ends itself with the signal at a known point of the page.
#include "platform/files/page_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "messages/exit_status.hpp"
#include "tests/temp_dir.hpp"

namespace {

enum class Files { kUnnamed, kNamedOnly };

struct Case {
  const char* name;
  Files files;
  int signal;            // raised halfway through the page; 0 for none
  bool older;            // a page is there before
  bool ignored = false;  // the signal is ignored, as under nohup
};

constexpr char kOlder[] = "an older page\n";
constexpr char kHalf[] = "<!DOCTYPE html>\n<html>";
constexpr char kRest[] = "</html>\n";
const char* const kRecording = "/nonexistent/recording.csv";

// The child's ends that are not the signal's, each a fault the parent names.
enum Fault { kWhole = 0, kNoFilter = 70, kNotOpened, kUnnamedNamed, kNoTemporary, kSurvived };

std::string Said(int status) {
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  switch (WEXITSTATUS(status)) {
    case kWhole:
      return "the page written whole";
    case kNoFilter:
      return "the kernel took no seccomp filter to refuse unnamed files";
    case kNotOpened:
      return "the page was not opened";
    case kUnnamedNamed:
      return "the page had a name before it was whole";
    case kNoTemporary:
      return "no temporary name beside the page: unnamed files were not refused";
    case kSurvived:
      return "the signal did not end the child";
    default:
      return "the page's Close ended with " + std::to_string(WEXITSTATUS(status));
  }
}

// Open with O_TMPFILE fails with EOPNOTSUPP from now on, as on a file system that cannot
// make a file without a name. glibc opens by openat, whose flags are its third argument
// (the low half of it, on this little-endian host, is all the filter looks at).
bool RefuseUnnamed() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
      BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_TMPFILE & ~O_DIRECTORY, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return names;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  closedir(d);
  return names;
}

std::string Text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the child does: half the page, then the signal, or the whole page.
int Child(const Case& c, const std::string& dir) {
  if (c.files == Files::kNamedOnly && !RefuseUnnamed()) return kNoFilter;
  if (c.ignored) std::signal(c.signal, SIG_IGN);
  umask(022);
  std::string page = dir + "/page.html";
  page_file::File file;
  if (file.Open(page.c_str(), &kRecording, 1) != exit_status::kRun) return kNotOpened;
  page_file::File::Write(kHalf, sizeof kHalf - 1, &file);
  // The way the page is being written shows in its directory: a temporary name, or none.
  std::size_t there = Entries(dir).size() - (c.older ? 1 : 0);
  if (c.files == Files::kUnnamed && there != 0) return kUnnamedNamed;
  if (c.files == Files::kNamedOnly && there != 1) return kNoTemporary;
  if (c.signal != 0) raise(c.signal);
  if (c.signal != 0 && !c.ignored) return kSurvived;
  page_file::File::Write(kRest, sizeof kRest - 1, &file);
  return file.Close();
}

class PageFile : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.Make("page-file"));
    dir_ = temp_.path();
  }
  test_dir::TempDir temp_;
  std::string dir_;
};

}  // namespace

TEST_P(PageFile, LeavesThePageOrNothing) {
  const Case& c = GetParam();
  int probe = open(dir_.c_str(), O_TMPFILE | O_WRONLY, 0600);
  ASSERT_GE(probe, 0) << "the test's directory " << dir_ << " makes no file without a name";
  close(probe);
  if (c.older) std::ofstream(dir_ + "/page.html") << kOlder;

  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(Child(c, dir_));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);

  bool whole = c.signal == 0 || c.ignored;
  ASSERT_EQ(Said(status),
            whole ? "the page written whole" : "ended by signal " + std::to_string(c.signal));

  std::set<std::string> expected;
  if (whole || c.older) expected.insert("page.html");
  EXPECT_EQ(Entries(dir_), expected);
  if (whole) {
    EXPECT_EQ(Text(dir_ + "/page.html"), std::string(kHalf) + kRest);
    struct stat st;
    ASSERT_EQ(stat((dir_ + "/page.html").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u) << "a page is made as any file is";
  } else if (c.older) {
    EXPECT_EQ(Text(dir_ + "/page.html"), kOlder);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageFile,
    ::testing::Values(Case{"UnnamedWhole", Files::kUnnamed, 0, false},
                      Case{"UnnamedWholeOverOlder", Files::kUnnamed, 0, true},
                      Case{"UnnamedInterrupted", Files::kUnnamed, SIGINT, false},
                      Case{"UnnamedTerminatedOverOlder", Files::kUnnamed, SIGTERM, true},
                      Case{"UnnamedHungUp", Files::kUnnamed, SIGHUP, false},
                      Case{"NamedWhole", Files::kNamedOnly, 0, false},
                      Case{"NamedWholeOverOlder", Files::kNamedOnly, 0, true},
                      Case{"NamedInterrupted", Files::kNamedOnly, SIGINT, false},
                      Case{"NamedInterruptedOverOlder", Files::kNamedOnly, SIGINT, true},
                      Case{"NamedTerminated", Files::kNamedOnly, SIGTERM, false},
                      Case{"NamedTerminatedOverOlder", Files::kNamedOnly, SIGTERM, true},
                      Case{"NamedHungUp", Files::kNamedOnly, SIGHUP, false},
                      Case{"NamedHungUpOverOlder", Files::kNamedOnly, SIGHUP, true},
                      Case{"NamedHangUpIgnored", Files::kNamedOnly, SIGHUP, false, true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });
