// What the programs store: a scan's run at its end, from its findings, and the runs of a
// recording imported afterwards, each from its rows as the page reads them. A store that
// fails says so in one line, naming what is kept and how to store it later.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/store/connection.hpp"
#include "store/record.hpp"
#include "store/stats.hpp"
#include "verdict/findings.hpp"
#include "verdict/tally.hpp"

namespace results {

// The store's URL when --results is not given: KESTRAWL_RESULTS, or nullptr for none.
const char* DefaultUrl();

// What a scan's run stores, beside its findings: where, whether its readings too (from
// its recording file, which they need), and the files the record names.
struct Asked {
  const char* url = nullptr;
  bool readings = false;
  const char* recordFile = nullptr;  // nullptr where the readings went to no file
  const char* expectFile = nullptr;
  const char* run = "";     // as its recording names it ("" for none yet)
  std::uint64_t began = 0;  // UTC milliseconds, 0 where unknown
};

// Stores the run that ended with `findings`. False after its one line on standard error.
bool StoreRun(const Asked& asked, const kestrawl::verdict::Findings& findings,
              const store::stats::Stats& stats);

// A program's way to its store: one connection, opened once for every recording stored
// through it, held by the caller.
struct Link {
  std::unique_ptr<Connection> opened;
  std::string url;
  // The connection to `to`, opened now unless open already; nullptr, with why, where not.
  Connection* Reach(const std::string& to, std::string& why);
};

// Stores every run of the recording at `path` in the store `url` names, through `link`, the verdict
// judged against the limits in force. `stored` and `already` count its runs stored now and before.
// The reader's status (exit_status::kRun once read whole, its refusal reported); a store
// that failed leaves `why` set and the status 1.
int Import(Link& link, const std::string& url, const char* path, const char* expectFile,
           const kestrawl::verdict::Limits& limits, bool readings, int& stored, int& already,
           std::string& why);

// Every run of the recording at `path` made into its record (and its readings, where
// asked), as Import stores them; the reader's status.
int ReadRuns(const char* path, const char* expectFile, const kestrawl::verdict::Limits& limits,
             bool readings, std::vector<store::TestRecord>& records,
             std::vector<std::vector<store::CycleReadings>>& rows);

// The SHA-256 of a file's bytes, "" where it cannot be read.
std::string FileDigest(const char* path);

// The one line of a store that failed.
void SayNotStored(const char* url, const std::string& why, const char* kept);

}  // namespace results
