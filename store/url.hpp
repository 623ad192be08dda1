// Where --results points: a URL of the store's kind, as the user gives it. sqlite:PATH or a
// bare path is a SQLite file; postgresql://... (or postgres://...) a PostgreSQL server, the
// URL handed to libpq whole, its password from libpq's own environment or password file.
#pragma once

#include <string>

namespace store {

enum class Kind { kSqlite, kPostgresql };

struct Where {
  Kind kind = Kind::kSqlite;
  std::string target;  // the SQLite file's path, or the server's URL
};

// False, with `why`, for a URL neither kind takes (empty, or a scheme of another kind), or
// one that carries a password, which a command line shows to every user of the PC.
bool Parse(const std::string& url, Where& where, std::string& why);

}  // namespace store
