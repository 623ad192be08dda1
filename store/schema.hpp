// The results store's schema as SQL text, one list of statements a version: version 1 makes
// the tables of a test record, each later one moves a store of the version before it
// forward. The same text serves SQLite and PostgreSQL; the few words they spell
// differently are written as {name} and put in by Dialect. A store records its version in
// kestrawl_schema, so a program moves it forward from any earlier one and refuses one a
// later program made.
#pragma once

#include <string>
#include <vector>

namespace store::schema {

constexpr int kVersion = 3;

enum class Dialect { kSqlite, kPostgresql };

// The statements that move a store of version `version` - 1 to `version` (1: an empty store
// made), in `dialect`.
std::vector<std::string> Steps(int version, Dialect dialect);

// A statement with ? for each parameter, as `dialect` takes it ($1, $2, ... for PostgreSQL).
std::string Bound(const std::string& statement, Dialect dialect);

}  // namespace store::schema
