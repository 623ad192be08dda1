// The one place the results store meets the verdict: the findings of a run and the facts
// of the run around them made into a plain test record, and a stored record's answer class
// back into the standing a batch is ranked by. Everything else of the store works on the
// record alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "page/standing.hpp"
#include "store/record.hpp"
#include "verdict/findings.hpp"

namespace store {

// What the findings do not say of the run: which it was, where and by what it ran, and
// the files around it.
struct RunFacts {
  std::string run;
  std::string station;
  std::string version;
  std::uint64_t started = 0, ended = 0;  // where the readings carry no time of day
  std::string recordingName, recordingDigest;
  std::string windowsDigest;
};

// The record of a run: `findings` judged against the limits in force, with `channels`
// (store/stats.hpp) in the byte order the findings are read in.
TestRecord RecordOf(const kestrawl::verdict::Findings& findings, const RunFacts& facts,
                    std::vector<ChannelRecord> channels);

// How a stored test stands, for the batch's table: its answer class and findings.
page::Rank RankOf(const TestRecord& record);

// Whether `name` is an answer class, as the verdict's document and --answer name them: pass,
// no_fault_found, setting, undecided, fault or unread.
bool IsAnswerClass(const char* name);

}  // namespace store
