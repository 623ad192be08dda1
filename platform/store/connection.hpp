// A connection to a results store, the same few calls for each database: statements run
// with their parameters bound (never put into the text), in a transaction, their rows read
// back as text. sqlite.cpp (SQLite, a file) and postgresql.cpp (a PostgreSQL server,
// through libpq) beside it; a build without libpq has postgresql_none.cpp, which refuses.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/schema.hpp"

namespace results {

// One bound parameter.
struct Value {
  enum class Type { kNull, kInteger, kReal, kText, kBlob } type = Type::kNull;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;  // a text's or a blob's bytes

  static Value Null() { return {}; }
  static Value Integer(std::int64_t v) { return {Type::kInteger, v, 0, {}}; }
  static Value Real(double v) { return {Type::kReal, 0, v, {}}; }
  static Value Text(std::string v) { return {Type::kText, 0, 0, std::move(v)}; }
  static Value Blob(std::string v) { return {Type::kBlob, 0, 0, std::move(v)}; }
};

using Row = std::vector<std::optional<std::string>>;  // each column as text, none for NULL

class Connection {
 public:
  virtual ~Connection() = default;
  virtual store::schema::Dialect Dialect() const = 0;
  // Runs one statement, with ? for each of `params`; its rows into `rows` where given, the
  // rows it changed into `changed`. False, with Error(), when it fails.
  bool Run(const std::string& statement, const std::vector<Value>& params,
           std::vector<Row>* rows = nullptr, long* changed = nullptr) {
    return Execute(statement, params, rows, changed);
  }
  // A transaction that writes: in SQLite it takes the file's write lock at once, so that
  // stations writing at once wait their turn rather than fail halfway.
  virtual bool Begin() = 0;
  // A transaction that reads one snapshot of the store.
  virtual bool BeginRead() = 0;
  // Whether the store has a table of this name yet.
  virtual bool HasTable(const std::string& name, bool& has) = 0;
  // Statements taken up by every station at once (making the schema) run one at a time.
  virtual bool LockSchema() = 0;
  const std::string& Error() const { return error_; }

 protected:
  virtual bool Execute(const std::string& statement, const std::vector<Value>& params,
                       std::vector<Row>* rows, long* changed) = 0;
  std::string error_;
};

// Opens the store; nullptr, with `why`, when it cannot be reached.
std::unique_ptr<Connection> OpenSqlite(const std::string& path, std::string& why);
std::unique_ptr<Connection> OpenPostgresql(const std::string& url, std::string& why);

}  // namespace results
