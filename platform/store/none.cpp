// The statically linked programs keep no database library: a store is refused, saying
// which program has one; their recordings are stored later with kestrawl-diag-report.
#include "platform/store/connection.hpp"

namespace results {

namespace {

constexpr const char* kNone =
    "this static build stores no results; run kestrawl-diag, or store the recording later "
    "with kestrawl-diag-report --store";

}  // namespace

std::unique_ptr<Connection> OpenSqlite(const std::string&, std::string& why) {
  why = kNone;
  return nullptr;
}

std::unique_ptr<Connection> OpenPostgresql(const std::string&, std::string& why) {
  why = kNone;
  return nullptr;
}

}  // namespace results
