// The recording, the page, its spool, the readers and the verdict's document when a file
// call fails, in this process (tests/fault_files.hpp), as a disk, a quota or a network file
// system makes it fail. A call named in the table gives the one line it must, byte for
// byte, and the status; then every call each case makes is failed in turn, each time it is
// made, and the case must either say so in one line with a status that is not 0, or end
// with 0, nothing said, and its file whole: never a success that left a file short. A read
// or a write interrupted, or moving part of its bytes, is made again: the case ends whole.
#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "diag/diag.hpp"
#include "expect/expect.hpp"
#include "messages/exit_status.hpp"
#include "messages/messages.hpp"
#include "platform/files/page_file.hpp"
#include "platform/files/recording.hpp"
#include "platform/files/recording_reader.hpp"
#include "platform/files/spool.hpp"
#include "programs/report_main.hpp"
#include "tests/fakes.hpp"
#include "tests/fault_files.hpp"
#include "tests/temp_dir.hpp"
#include "verdict/findings.hpp"
#include "verdict/tally.hpp"
#include "verdict_json/verdict_json.hpp"

namespace {

using fault_files::Call;

constexpr int kCycleLines = 96;
constexpr char kPage[] = "<!DOCTYPE html>\n<html>a page</html>\n";
constexpr char kWindows[] = "channel,min_volts,max_volts\n0,-1.5,1.5\n7,0,2\n";

std::string Slurp(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

int LinesOf(const std::string& path) {
  std::string text = Slurp(path);
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return text.empty() || text.back() == '\n' ? lines : -1;
}

// How many times `part` stands in `text`.
int CountOf(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// The names in `dir`, but for . and ..
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        names.emplace_back(e->d_name);
    closedir(d);
  }
  return names;
}

// What a case came to: its status as its program would end with it, and whether what it
// made is whole (a recording of every cycle, the page as written, the document).
struct Outcome {
  int status = 0;
  bool whole = false;
};

struct Scenario {
  const char* name;
  // Makes what the case starts from, its calls not counted.
  std::function<void(const test_dir::TempDir&)> before;
  std::function<Outcome(const test_dir::TempDir&)> run;
};

// A run of `cycles` cycles with --record, ended as the scan program ends one: a failed write ends
// the scan, and a failed end (a sync, a close) fails the run.
Outcome Record(const std::string& path, bool append, int cycles, int lines) {
  fake::Reset();
  fake::SetPort(0x200, 0x50);
  fake::SetPort(0x201, 0x21);
  static kestrawl::Scan scan;  // as the scan program's main owns one, too large for the stack
  scan.tally.Reset();
  recording::Name(scan.recording, "");
  int status = recording::Open(scan.recording, path.c_str(), append, false);
  if (status != exit_status::kRun) return {status, LinesOf(path) == lines};
  status = kestrawl::ScanCycles(scan, cycles) ? 0 : 1;
  if (!recording::End(scan.recording) && status == 0) status = 1;
  return {status, LinesOf(path) == lines};
}

void Recorded(const test_dir::TempDir& dir) {
  fault_files::Clear();
  ASSERT_EQ(Record(dir.File("card.csv"), false, 2, 1 + 2 * kCycleLines).status, 0);
}

Outcome Page(const test_dir::TempDir& dir) {
  std::string path = dir.File("page.html");
  const char* recordings[] = {"/nonexistent/card.csv"};
  page_file::File page;
  int status = page.Open(path.c_str(), recordings, 1);
  if (status != exit_status::kRun) return {status, false};
  // In pieces, as the page's writer hands them on.
  page_file::File::Write(kPage, 16, &page);
  page_file::File::Write(kPage + 16, sizeof kPage - 1 - 16, &page);
  status = page.Close();
  // Nothing but the page beside it, whatever happened.
  for (const std::string& name : Names(dir.path()))
    if (name != "page.html" && name != "card.csv") return {status == 0 ? 1 : status, false};
  return {status, Slurp(path) == kPage};
}

void OlderPage(const test_dir::TempDir& dir) {
  std::ofstream(dir.File("page.html")) << "an older page\n";
}

Outcome Spooled(const test_dir::TempDir&) {
  std::string spooled;  // what the spool hands on, as the page would take it
  spool::Spool spool;
  if (!spool.Open()) return {1, false};
  spool::Spool::Write(kPage, 10, &spool);
  spool::Spool::Write(kPage + 10, sizeof kPage - 1 - 10, &spool);
  bool kept = !spool.Failed();
  auto sink = [](const char* data, std::size_t length, void* into) {
    static_cast<std::string*>(into)->append(data, length);
    return true;
  };
  kept = kept && spool.Copy(0, spool.Size(), sink, &spooled);
  spool.Close();
  return {kept ? 0 : 1, spooled == kPage};
}

Outcome Json(const test_dir::TempDir& dir) {
  std::string path = dir.File("verdict.json");
  kestrawl::verdict::Findings findings;
  bool written = verdict_json::Write(path.c_str(), findings);
  return {written ? 0 : 1, Slurp(path) == verdict_json::Document(findings)};
}

void Windows(const test_dir::TempDir& dir) {
  std::ofstream(dir.File("windows.csv")) << kWindows;
}

Outcome Expect(const test_dir::TempDir& dir) {
  kestrawl::verdict::Limits limits;
  int status = expect::Load(dir.File("windows.csv").c_str(), limits);
  return {status == exit_status::kRun ? 0 : status,
          limits.windows[7].set && limits.windows[7].high == 2};
}

std::uint64_t rowsRead = 0;

Outcome ReadBack(const test_dir::TempDir& dir) {
  rowsRead = 0;
  int status = recording_reader::Report(recording_reader::Read(
      dir.File("card.csv").c_str(), [](const csv::Row&, void*) { ++rowsRead; }, nullptr));
  return {status == exit_status::kRun ? 0 : status, rowsRead == 2 * kCycleLines};
}

void Nothing(const test_dir::TempDir&) {}

// Two cards' recordings, and a test bench's windows.
void Cards(const test_dir::TempDir& dir) {
  Recorded(dir);
  fault_files::Clear();
  ASSERT_EQ(Record(dir.File("card2.csv"), false, 1, 1 + kCycleLines).status, 0);
  Windows(dir);
}

// The page program on its command line, in this process: its page and summary whole, and
// nothing else left beside them.
Outcome PageProgram(const test_dir::TempDir& dir, std::vector<std::string> words) {
  setenv("TMPDIR", dir.path().c_str(), 1);
  std::vector<std::string> all = {
      "kestrawl-diag",         "-o",       dir.File("page.html"),  "--summary",
      dir.File("summary.csv"), "--expect", dir.File("windows.csv")};
  for (const std::string& word : words) all.push_back(dir.File(word));
  std::vector<char*> argv;
  for (std::string& word : all) argv.push_back(word.data());
  argv.push_back(nullptr);
  int status = page_program::Main(static_cast<int>(all.size()), argv.data());
  unsetenv("TMPDIR");
  std::string page = Slurp(dir.File("page.html"));
  // Each card's section, whole to its figures: a batch copies them from its spool.
  auto cards = static_cast<int>(words.size());
  bool whole = page.ends_with("</html>\n") && LinesOf(dir.File("summary.csv")) == 1 + cards &&
               CountOf(page, "<section class=\"figures\">") == cards;
  for (const std::string& name : Names(dir.path()))
    whole = whole && (name.ends_with(".csv") || name == "page.html");
  return {status, whole};
}

const Scenario kScenarios[] = {
    {"record", Nothing,
     [](const test_dir::TempDir& d) {
       return Record(d.File("card.csv"), false, 2, 1 + 2 * kCycleLines);
     }},
    {"append", Recorded,
     [](const test_dir::TempDir& d) {
       return Record(d.File("card.csv"), true, 1, 1 + 3 * kCycleLines);
     }},
    {"page", Nothing, Page},
    {"page_over_older", OlderPage, Page},
    {"spool", Nothing, Spooled},
    {"json", Nothing, Json},
    {"expect", Windows, Expect},
    {"read_recording", Recorded, ReadBack},
    {"page_program", Cards,
     [](const test_dir::TempDir& d) { return PageProgram(d, {"card.csv"}); }},
    {"page_program_batch", Cards,
     [](const test_dir::TempDir& d) {
       return PageProgram(d, {"card.csv", "card2.csv"});
     }},
};

const Scenario& ScenarioNamed(const std::string& name) {
  for (const Scenario& s : kScenarios)
    if (name == s.name) return s;
  ADD_FAILURE() << "no case " << name;
  return kScenarios[0];
}

struct Ran {
  Outcome outcome;
  std::string said;                      // standard error
  int counts[fault_files::kCalls] = {};  // the calls made, of each kind
};

// Runs the case in a directory of its own with `faults` in force from its first call.
Ran RunWith(const Scenario& scenario, const std::function<void()>& faults, test_dir::TempDir& dir) {
  EXPECT_TRUE(dir.Make(std::string("faults-") + scenario.name));
  scenario.before(dir);
  fault_files::Clear();
  faults();
  messages::SetProgramName("kestrawl-diag");
  testing::internal::CaptureStderr();
  Ran run;
  run.outcome = scenario.run(dir);
  run.said = testing::internal::GetCapturedStderr();
  for (int k = 0; k < fault_files::kCalls; ++k) run.counts[k] = fault_files::Count(Call(k));
  fault_files::Clear();
  return run;
}

// One call failed, and what must come of it: the whole line the program says, `%s` standing
// for the test's directory, and the status.
struct Named {
  const char* scenario;
  Call call;
  int nth;
  int error;
  const char* line;
  int status;
  Call also = Call::kOpen;  // a second fault, where `alsoNth` is not 0
  int alsoNth = 0;
  int alsoError = 0;
  const char* gone = nullptr;   // a file of the test's directory that must not be left
  const char* holds = nullptr;  // what the page must hold all the same
  Call third = Call::kOpen;     // a third fault, where `thirdNth` is not 0
  int thirdNth = 0;
  int thirdError = 0;
};

const Named kNamed[] = {
    {"record", Call::kOpen, 1, EACCES,
     "cannot record to '%s/card.csv': Permission denied; check the name and that you may write "
     "there",
     1},
    {"record", Call::kLock, 1, EWOULDBLOCK,
     "cannot record to '%s/card.csv': it is being recorded to by another run; wait for that run "
     "to end, or give another name",
     1},
    // The header and the first cycle are a write each.
    {"record", Call::kWrite, 1, ENOSPC,
     "writing '%s/card.csv' failed: No space left on device; nothing was recorded, and the file "
     "is removed",
     1, Call::kOpen, 0, 0, "card.csv"},
    {"record", Call::kWrite, 3, EIO,
     "writing '%s/card.csv' failed: Input/output error; the last whole cycle it holds is cycle 1",
     1},
    // A new recording is synced before it takes its name with its first cycle, then at
    // its end.
    {"record", Call::kSync, 1, EIO,
     "syncing '%s/card.csv' after its first cycle failed: Input/output error; nothing was "
     "recorded: check the disk (dmesg), then record again",
     1},
    {"record", Call::kSync, 2, EIO,
     "syncing '%s/card.csv' failed: Input/output error; the recording may not be on disk as it "
     "should be, with this run's cycles 1 to 2; check the disk (dmesg), then record again",
     1},
    {"record", Call::kLink, 1, EEXIST,
     "cannot record to '%s/card.csv': another program made a file of that name since the run "
     "began, which is left as it is; nothing was recorded: record again, to another name",
     1},
    {"record", Call::kClose, 1, EIO,
     "closing '%s/card.csv' failed: Input/output error; the recording may not be on disk as it "
     "should be, with this run's cycles 1 to 2; check the disk (dmesg), then record again",
     1},
    // A file that refuses its cut back at the end is still a file: synced, closed, and what
    // it holds said, whatever failed before.
    {"record", Call::kTruncate, 1, EIO,
     "cutting back '%s/card.csv' to its last whole cycle failed: Input/output error; it holds "
     "this run's cycles 1 to 2; check the disk (dmesg), then record again",
     1},
    {"record", Call::kTruncate, 1, EIO,
     "cutting back '%s/card.csv' to its last whole cycle failed: Input/output error; it holds "
     "this run's cycles 1 to 2; syncing it failed too (Input/output error), so the disk may hold "
     "less; check the disk (dmesg), then record again",
     1, Call::kSync, 2, EIO},
    // After a failed write, the cut back that fails is said with it, and the sync still made.
    {"record", Call::kWrite, 3, EIO,
     "writing '%s/card.csv' failed: Input/output error; the last whole cycle it holds is cycle 1; "
     "syncing it failed too (Input/output error), so the disk may hold less: check it (dmesg)",
     1, Call::kTruncate, 1, EIO, nullptr, nullptr, Call::kSync, 2, EIO},
    {"append", Call::kRead, 1, EIO,
     "cannot record to '%s/card.csv': Input/output error; check the name and that you may write "
     "there",
     1},
    {"append", Call::kWrite, 1, EDQUOT,
     "writing '%s/card.csv' failed: Disk quota exceeded; it is as it was before this run, with "
     "its 2 cycles from before",
     1},
    {"append", Call::kSync, 1, EIO,
     "syncing '%s/card.csv' failed: Input/output error; the recording may not be on disk as it "
     "should be, with its 2 cycles from before and this run's cycle 1; check the disk (dmesg), "
     "then record again",
     1},
    {"page", Call::kOpen, 1, EACCES,
     "cannot write the page '%s/page.html': Permission denied; check the name and that you may "
     "write there",
     1},
    {"page", Call::kWrite, 2, ENOSPC,
     "cannot write the page '%s/page.html': No space left on device; free some space there, or "
     "write the page elsewhere",
     1},
    {"page", Call::kSync, 1, EIO,
     "cannot write the page '%s/page.html': Input/output error; check the disk (dmesg), or write "
     "the page elsewhere",
     1},
    {"page", Call::kLink, 1, EPERM,
     "cannot write the page '%s/page.html': Operation not permitted; check the name and that you "
     "may write there",
     1},
    // Where no file can be made without a name, the page is written under a temporary one.
    {"page", Call::kOpen, 1, EOPNOTSUPP,
     "cannot write the page '%s/page.html': Input/output error; check the disk (dmesg), or write "
     "the page elsewhere",
     1, Call::kRename, 1, EIO},
    {"page", Call::kOpen, 1, EOPNOTSUPP,
     "cannot write the page '%s/page.html': Read-only file system; check the name and that you may "
     "write there",
     1, Call::kMakeTemporary, 1, EROFS},
    {"page_over_older", Call::kRename, 1, EIO,
     "cannot write the page '%s/page.html': Input/output error; check the disk (dmesg), or write "
     "the page elsewhere",
     1},
    // The verdict's document is written as the page is: unnamed, synced, then named.
    {"json", Call::kOpen, 1, EACCES,
     "cannot write the verdict '%s/verdict.json': Permission denied; check the name and that "
     "you may write there",
     1},
    {"json", Call::kWrite, 1, ENOSPC,
     "cannot write the verdict '%s/verdict.json': No space left on device; free some space "
     "there, or write the verdict elsewhere",
     1},
    {"json", Call::kSync, 1, EIO,
     "cannot write the verdict '%s/verdict.json': Input/output error; check the disk (dmesg), or "
     "write the verdict elsewhere",
     1},
    {"json", Call::kLink, 1, EIO,
     "cannot write the verdict '%s/verdict.json': Input/output error; check the disk (dmesg), or "
     "write the verdict elsewhere",
     1},
    {"expect", Call::kRead, 1, EIO,
     "cannot read the windows '%s/windows.csv': Input/output error; check the name and that you "
     "may read it",
     1},
    // The windows are read first, then the spool made (a batch's), each recording read, and
    // the page written.
    {"page_program", Call::kOpen, 2, EACCES,
     "cannot read the recording '%s/card.csv': Permission denied", 1, Call::kOpen, 0, 0,
     "page.html"},
    {"page_program_batch", Call::kOpen, 4, EACCES,
     "cannot read the recording '%s/card2.csv': Permission denied", 1, Call::kOpen, 0, 0, nullptr,
     "Permission denied"},
    {"page_program_batch", Call::kWriteAt, 1, ENOSPC,
     "cannot keep the cards' pages in '%s' until the table is written: No space left on device; "
     "set TMPDIR to a directory with room that you may write to",
     1, Call::kOpen, 0, 0, "page.html"},
    {"page_program_batch", Call::kReadAt, 2, EIO,
     "cannot keep the cards' pages in '%s' until the table is written: Input/output error; set "
     "TMPDIR to a directory with room that you may write to",
     1, Call::kOpen, 0, 0, "page.html"},
    {"read_recording", Call::kOpen, 1, EACCES,
     "cannot read the recording '%s/card.csv': Permission denied", 1},
    {"read_recording", Call::kRead, 1, EIO,
     "cannot read the recording '%s/card.csv': Input/output error", 1},
};

std::string Expected(const char* line, const std::string& dir) {
  std::string text = line;
  std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, dir);
  return "kestrawl-diag: " + text + "\n";
}

class NamedFault : public testing::TestWithParam<Named> {};

TEST_P(NamedFault, SaysWhatFailedInItsOneLine) {
  const Named& c = GetParam();
  test_dir::TempDir dir;
  Ran run = RunWith(
      ScenarioNamed(c.scenario),
      [&] {
        fault_files::Fail(c.call, c.error, c.nth);
        if (c.alsoNth != 0) fault_files::Fail(c.also, c.alsoError, c.alsoNth);
        if (c.thirdNth != 0) fault_files::Fail(c.third, c.thirdError, c.thirdNth);
      },
      dir);
  EXPECT_EQ(run.said, Expected(c.line, dir.path()));
  EXPECT_EQ(run.outcome.status, c.status);
  struct stat st;
  if (c.gone != nullptr) {
    EXPECT_NE(stat(dir.File(c.gone).c_str(), &st), 0) << c.gone << " is left";
  }
  if (c.holds != nullptr) {
    EXPECT_NE(Slurp(dir.File("page.html")).find(c.holds), std::string::npos)
        << "the page does not say " << c.holds;
  }
}

std::string NamedCase(const testing::TestParamInfo<Named>& info) {
  const Named& c = info.param;
  std::string name = std::string(c.scenario) + "_" + fault_files::NameOf(c.call) + "_" +
                     std::to_string(c.nth) + "_" + strerrorname_np(c.error);
  if (c.alsoNth != 0) name += std::string("_then_") + fault_files::NameOf(c.also);
  if (c.thirdNth != 0) name += std::string("_and_") + fault_files::NameOf(c.third);
  return name;
}

INSTANTIATE_TEST_SUITE_P(Files, NamedFault, testing::ValuesIn(kNamed), NamedCase);

// Every call a case makes, failed in turn, one at a time, each time it is made.
class EveryCall : public testing::TestWithParam<Scenario> {};

TEST_P(EveryCall, FailsInOneLineOrSucceedsWhole) {
  const Scenario& scenario = GetParam();
  test_dir::TempDir clean;
  Ran sound = RunWith(
      scenario, [] {}, clean);
  ASSERT_EQ(sound.outcome.status, 0) << sound.said;
  ASSERT_TRUE(sound.outcome.whole);
  ASSERT_EQ(sound.said, "");
  int failed = 0;
  for (int k = 0; k < fault_files::kCalls; ++k) {
    for (int nth = 1; nth <= sound.counts[k]; ++nth) {
      auto call = static_cast<Call>(k);
      test_dir::TempDir dir;
      Ran run = RunWith(
          scenario, [&] { fault_files::Fail(call, EIO, nth); }, dir);
      std::string which = std::string(fault_files::NameOf(call)) + " #" + std::to_string(nth);
      if (run.outcome.status == 0) {
        EXPECT_EQ(run.said, "") << which << " failed: said something, yet status 0";
        EXPECT_TRUE(run.outcome.whole) << which << " failed: status 0, yet not whole";
        continue;
      }
      ++failed;
      std::size_t end = run.said.find('\n');
      EXPECT_TRUE(end != std::string::npos && end + 1 == run.said.size() &&
                  run.said.starts_with("kestrawl-diag: "))
          << which << " failed: not one line: " << run.said;
    }
  }
  // Every case has calls whose failure must be said.
  EXPECT_GT(failed, 0);
}

// A read or a write that a signal interrupts, or that moves only part of its bytes, is no
// failure: each is made again for the rest, and the case ends as it would have, whole.
TEST_P(EveryCall, GoesOnWholePastAnInterruptedOrShortReadOrWrite) {
  const Scenario& scenario = GetParam();
  test_dir::TempDir clean;
  Ran sound = RunWith(
      scenario, [] {}, clean);
  ASSERT_EQ(sound.outcome.status, 0) << sound.said;
  for (Call call : {Call::kRead, Call::kWrite, Call::kReadAt, Call::kWriteAt}) {
    for (int nth = 1; nth <= sound.counts[static_cast<int>(call)]; ++nth) {
      for (bool shortened : {false, true}) {
        test_dir::TempDir dir;
        Ran run = RunWith(
            scenario,
            [&] {
              if (shortened)
                fault_files::Shorten(call, nth);
              else
                fault_files::Fail(call, EINTR, nth);
            },
            dir);
        std::string which = std::string(fault_files::NameOf(call)) + " #" + std::to_string(nth) +
                            (shortened ? " short" : " interrupted");
        EXPECT_EQ(run.outcome.status, 0) << which << ": " << run.said;
        EXPECT_EQ(run.said, "") << which;
        EXPECT_TRUE(run.outcome.whole) << which;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, EveryCall, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
