// The results store as the programs use it: opened from its URL with its schema brought to
// this program's version, a test record stored in one transaction (once a run, however
// often it is stored), and the records drawn back with filters. On any connection
// (platform/store/connection.hpp); only the process that holds no port calls it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/store/connection.hpp"
#include "store/record.hpp"

namespace results {

// The station a record names: KESTRAWL_STATION where set (several stations on one PC),
// else the host's name.
std::string Station();

// Opens the store `url` names (store/url.hpp) and moves its schema forward to this
// program's version, making it on first use. nullptr, with `why`, when the store cannot
// be reached or was made by a later program.
std::unique_ptr<Connection> Open(const std::string& url, std::string& why);

// The schema brought to store::schema::kVersion, in one transaction, one station at a time.
bool Migrate(Connection& connection, std::string& why);

enum class Stored { kStored, kAlready, kFailed };

// Stores `record` and, where given, its readings, in one transaction: all of it or, after
// a failure (`why`), nothing. A run stored before is left as it is (kAlready).
Stored Store(Connection& connection, const store::TestRecord& record,
             const std::vector<store::CycleReadings>* readings, std::string& why);

// Which records to draw: those that match every filter given ("" for none). Times are
// UTC milliseconds, 0 for no bound; a test is within the span where it began within it.
struct Filter {
  std::string label, station, answerClass;
  std::uint64_t since = 0, until = 0;
};

// The records that match, the oldest first, each whole but for its readings.
bool Load(Connection& connection, const Filter& filter, std::vector<store::TestRecord>& records,
          std::string& why);

}  // namespace results
