/*
 * Turns runs into records and hands them to the results store, by two ways. A scan that has just
 * ended goes through StoreRun, which has its findings and statistics already and reads back from
 * the recording, where asked, its readings. A recording imported later goes through ReadRuns,
 * which feeds its rows one by one to Take, closing a record at each change of run; Import then
 * stores the records in turn. Reading carries the state from row to row.
 */
#include "platform/store/import.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

#include "messages/escape.hpp"
#include "messages/exit_status.hpp"
#include "messages/messages.hpp"
#include "platform/files.hpp"
#include "platform/files/recording_reader.hpp"
#include "platform/store/results.hpp"
#include "recording/csv.hpp"
#include "store/cycles.hpp"
#include "store/digest.hpp"
#include "store/from_findings.hpp"
#include "store/stats.hpp"
#include "verdict/tally.hpp"

namespace results {

namespace {

namespace verdict = kestrawl::verdict;

std::uint64_t NowMillis() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
         static_cast<std::uint64_t>(now.tv_nsec / 1000000);
}

// The rows of one run of a recording, read into the verdict, the statistics and, where
// asked, its readings.
struct Reading {
  // The tally and the figures a recording's runs are read into, one after another.
  verdict::Tally tally;
  store::stats::Stats stats;
  std::string run;
  bool readings = false;
  const char* only = nullptr;  // one run's rows alone (a scan's own, in its recording)
  store::Cycles cycles;
  std::uint64_t first = 0, last = 0;
  std::uint32_t lastCycle = 0;
  bool any = false;
  // Each run finished, with its record.
  std::vector<store::TestRecord> records;
  // Finish adds to both lists, so rows[i] belongs to records[i], which Import counts on.
  std::vector<std::vector<store::CycleReadings>> rows;
  store::RunFacts facts;
};

// Closes the run being read. Take calls it before the first row too, when nothing is open yet, and
// `any` makes that call do nothing; a recording without rows thus gives no record. The readings
// are cleared here, the tally and the statistics in Begin.
void Finish(Reading& r) {
  if (!r.any) return;
  verdict::Findings f = verdict::Find(r.tally);
  store::RunFacts facts = r.facts;
  facts.run = r.run;
  facts.started = r.first;
  facts.ended = r.last;
  r.records.push_back(store::RecordOf(f, facts, r.stats.Of(f.Plausible())));
  r.rows.push_back(r.cycles.Rows());
  r.cycles.Clear();
  r.any = false;
}

void Begin(Reading& r, const csv::Row& row) {
  r.tally.Reset();
  r.tally.Name(row.label);
  r.stats.Reset();
  r.run = row.run;
  r.first = row.time;
  r.any = true;
}

// A run ends where the next row names another, so a run's rows must lie together: rows of A, A, B
// make two records, rows of A, B, A make three. The last run has no row after it and is closed by
// ReadRuns.
void Take(const csv::Row& row, void* context) {
  auto& r = *static_cast<Reading*>(context);
  if (r.only != nullptr && std::strcmp(row.run, r.only) != 0) return;
  if (!r.any || r.run != row.run) {
    Finish(r);
    Begin(r, row);
  }
  r.last = row.time;
  r.tally.Add(row.reading, row.cycle, {row.time, 0});
  r.stats.Add(row.reading, row.cycle);
  if (r.readings) r.cycles.Add(row.reading, row.cycle, row.time);
}

// The readings of the scan's own run, from its recording, where asked.
std::vector<store::CycleReadings> OwnReadings(const char* file, const char* run) {
  auto read = std::make_unique<Reading>();
  Reading& r = *read;
  r.only = run;
  // The verdict's tallies are the run's own already: the rows alone are taken here.
  recording_reader::Read(
      file,
      [](const csv::Row& row, void* context) {
        auto& own = *static_cast<Reading*>(context);
        if (std::strcmp(row.run, own.only) == 0) own.cycles.Add(row.reading, row.cycle, row.time);
      },
      &r);
  return r.cycles.Rows();
}

}  // namespace

// The Link keeps ownership: the pointer holds until another URL is asked for or the Link goes. A
// failed opening leaves `opened` null, so the next call tries again even for the same URL.
Connection* Link::Reach(const std::string& to, std::string& why) {
  if (opened == nullptr || url != to) {
    opened = Open(to, why);
    url = to;
  }
  return opened.get();
}

const char* DefaultUrl() {
  const char* url = std::getenv("KESTRAWL_RESULTS");
  return url != nullptr && *url != '\0' ? url : nullptr;
}

std::string FileDigest(const char* path) {
  if (path == nullptr) return "";
  int fd = files::Open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  store::Digest digest;
  char block[1 << 16];
  ssize_t got;
  while ((got = files::Read(fd, block, sizeof block)) > 0)
    digest.Add(block, static_cast<std::size_t>(got));
  files::Close(fd);
  // A read that fails ends the loop with a negative count, and the digest of the part read so far
  // is dropped. An empty file still gets a digest, that of no bytes.
  return got == 0 ? digest.Hex() : "";
}

void SayNotStored(const char* url, const std::string& why, const char* kept) {
  messages::Error("cannot store the results in '%s': %s; %s", escape::Text(url).c_str(),
                  escape::Text(why.c_str()).c_str(), kept);
}

bool StoreRun(const Asked& asked, const verdict::Findings& f, const store::stats::Stats& stats) {
  store::RunFacts facts;
  facts.run = asked.run;
  if (facts.run.empty()) {
    // A run with no recording is told apart as a recording's run is: by its random part too.
    char run[csv::kRunSize];
    std::uint64_t now = NowMillis();
    std::uint32_t random = 0;
    // GRND_NONBLOCK fails instead of waiting while the kernel's random pool is not ready, early
    // after boot; the low 32 bits of the clock then serve in its place.
    if (getrandom(&random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random))
      random = static_cast<std::uint32_t>(now);
    csv::RunId(now, static_cast<long>(getpid()), random, run);
    facts.run = run;
  }
  facts.station = Station();
  facts.version = KESTRAWL_VERSION;
  facts.started = asked.began != 0 ? asked.began : NowMillis();
  facts.ended = NowMillis();
  struct stat file {};
  // A recording sent to a pipe or a device cannot be counted on to read back, so it gets neither
  // name, digest nor readings in the record, and the failure message does not offer it for storing
  // later.
  bool regular = asked.recordFile != nullptr && files::Stat(asked.recordFile, &file) == 0 &&
                 S_ISREG(file.st_mode);
  if (regular) {
    facts.recordingName = asked.recordFile;
    facts.recordingDigest = FileDigest(asked.recordFile);
  }
  facts.windowsDigest = FileDigest(asked.expectFile);
  store::TestRecord record = store::RecordOf(f, facts, stats.Of(f.Plausible()));
  std::vector<store::CycleReadings> rows;
  if (asked.readings && regular) rows = OwnReadings(asked.recordFile, facts.run.c_str());
  std::string why;
  Link link;
  Connection* c = link.Reach(asked.url, why);
  // kAlready is a success as well: the store holds the run either way.
  if (c != nullptr && Store(*c, record, asked.readings ? &rows : nullptr, why) != Stored::kFailed)
    return true;
  std::string kept = regular ? "the recording is kept: store it later with kestrawl-diag-report "
                               "--store '" +
                                   escape::Text(asked.url) + "' '" +
                                   escape::Text(asked.recordFile) + "'"
                             : std::string(
                                   "nothing of the run but its verdict is kept: give "
                                   "--record FILE to store a run later");
  SayNotStored(asked.url, why, kept.c_str());
  return false;
}

int ReadRuns(const char* path, const char* expectFile, const verdict::Limits& limits, bool readings,
             std::vector<store::TestRecord>& records,
             std::vector<std::vector<store::CycleReadings>>& rows) {
  // The tally and the figures are too large for the stack.
  auto read = std::make_unique<Reading>();
  Reading& r = *read;
  r.tally.SetLimits(limits);
  r.readings = readings;
  r.facts.station = Station();
  r.facts.version = KESTRAWL_VERSION;
  r.facts.recordingName = path;
  r.facts.recordingDigest = FileDigest(path);
  r.facts.windowsDigest = FileDigest(expectFile);
  int status = recording_reader::Report(recording_reader::Read(path, Take, &r));
  // A recording refused partway gives nothing: the runs closed so far are dropped and the caller's
  // vectors stay as they were.
  if (status != exit_status::kRun) return status;
  Finish(r);
  records = std::move(r.records);
  rows = std::move(r.rows);
  return status;
}

// The whole recording is read before the store is reached, so a refused one opens no connection.
// Each run is a transaction of its own: if the third of five fails, the first two stay stored, and
// a repeated import counts them in `already`. Both counts are added to, not set, so a caller can
// sum over several recordings.
int Import(Link& link, const std::string& url, const char* path, const char* expectFile,
           const verdict::Limits& limits, bool readings, int& stored, int& already,
           std::string& why) {
  std::vector<store::TestRecord> records;
  std::vector<std::vector<store::CycleReadings>> rows;
  int status = ReadRuns(path, expectFile, limits, readings, records, rows);
  if (status != exit_status::kRun) return status;
  Connection* c = link.Reach(url, why);
  if (c == nullptr) return 1;
  for (std::size_t i = 0; i < records.size(); ++i) {
    Stored s = Store(*c, records[i], readings ? &rows[i] : nullptr, why);
    if (s == Stored::kFailed) return 1;
    (s == Stored::kStored ? stored : already) += 1;
  }
  return exit_status::kRun;
}

}  // namespace results
