// The results store in a SQLite file, through Debian's libsqlite3.
#include <sqlite3.h>

#include <cstdio>
#include <map>

#include "platform/store/connection.hpp"

namespace results {

namespace {

// Stations writing to one file at once wait for each other this long.
constexpr int kBusyMillis = 60000;

// Each SQL text is compiled once, kept in statements_ and run again by Execute with fresh values,
// until the destructor frees them all.
class Sqlite : public Connection {
 public:
  explicit Sqlite(sqlite3* db) : db_(db) {}
  ~Sqlite() override {
    // Statements go first: sqlite3_close refuses with SQLITE_BUSY while one is left, and the file
    // would stay open.
    for (auto& [text, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }
  store::schema::Dialect Dialect() const override { return store::schema::Dialect::kSqlite; }

  bool Execute(const std::string& text, const std::vector<Value>& params, std::vector<Row>* rows,
               long* changed) override {
    sqlite3_stmt* s = Prepared(text);
    if (s == nullptr) return false;
    // A cached statement may have stopped halfway in an earlier call, and binding to a running one
    // fails. Reset keeps the old values, so they are cleared separately.
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    for (std::size_t i = 0; i < params.size(); ++i) {
      const Value& v = params[i];
      // SQLite numbers parameters from 1, so params[0] goes to the first "?".
      int at = static_cast<int>(i) + 1, done = SQLITE_OK;
      switch (v.type) {
        case Value::Type::kNull:
          done = sqlite3_bind_null(s, at);
          break;
        case Value::Type::kInteger:
          done = sqlite3_bind_int64(s, at, v.integer);
          break;
        case Value::Type::kReal:
          done = sqlite3_bind_double(s, at, v.real);
          break;
        case Value::Type::kText:
          done = sqlite3_bind_text(s, at, v.text.data(), static_cast<int>(v.text.size()),
                                   SQLITE_TRANSIENT);
          break;
        case Value::Type::kBlob:
          done = sqlite3_bind_blob(s, at, v.text.data(), static_cast<int>(v.text.size()),
                                   SQLITE_TRANSIENT);
          break;
      }
      if (done != SQLITE_OK) return Failed();
    }
    for (;;) {
      int step = sqlite3_step(s);
      if (step == SQLITE_DONE) break;
      if (step != SQLITE_ROW) {
        sqlite3_reset(s);
        return Failed();
      }
      if (rows == nullptr) continue;
      Row row;
      for (int c = 0; c < sqlite3_column_count(s); ++c) {
        // The type is asked before the text is fetched, since fetching may convert the value and
        // leave its type undefined.
        int type = sqlite3_column_type(s, c);
        if (type == SQLITE_NULL) {
          row.emplace_back();
        } else if (type == SQLITE_FLOAT) {
          char number[32];
          // Seventeen significant digits bring back the same double when read: 0.1 becomes
          // 0.10000000000000001.
          std::snprintf(number, sizeof number, "%.17g", sqlite3_column_double(s, c));
          row.emplace_back(number);
        } else {
          const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
          // The length is asked after the text, so it counts the converted bytes, and zero bytes
          // inside are kept.
          row.emplace_back(std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(s, c))));
        }
      }
      rows->push_back(std::move(row));
    }
    // SQLite counts the latest INSERT, UPDATE or DELETE here; a SELECT leaves the earlier count
    // standing.
    if (changed != nullptr) *changed = sqlite3_changes(db_);
    sqlite3_reset(s);
    return true;
  }

  // The write lock is taken at the start, so a second writer waits here rather than failing midway
  // when a read turns into a write.
  bool Begin() override { return Run("BEGIN IMMEDIATE", {}); }
  bool BeginRead() override { return Run("BEGIN", {}); }
  bool LockSchema() override { return true; }  // BEGIN IMMEDIATE has the file's lock already

  bool HasTable(const std::string& name, bool& has) override {
    std::vector<Row> rows;
    if (!Run("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {Value::Text(name)},
             &rows))
      return false;
    has = !rows.empty();
    return true;
  }

 private:
  // Only the first statement in the text is compiled. One that fails to compile is not cached, so
  // the next call tries again.
  sqlite3_stmt* Prepared(const std::string& text) {
    auto found = statements_.find(text);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, text.c_str(), static_cast<int>(text.size()), &s, nullptr) !=
        SQLITE_OK) {
      Failed();
      return nullptr;
    }
    statements_[text] = s;
    return s;
  }
  bool Failed() {
    error_ = sqlite3_errmsg(db_);
    return false;
  }

  sqlite3* db_;
  std::map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<Connection> OpenSqlite(const std::string& path, std::string& why) {
  sqlite3* db = nullptr;
  int opened =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (opened != SQLITE_OK) {
    // A handle usually exists even after a failed open and holds the message, so it is read before
    // the close; without memory for one, only the code is left.
    why = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(opened);
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyMillis);
  auto connection = std::make_unique<Sqlite>(db);
  // SQLite leaves foreign keys unenforced by default on each connection and ignores this setting
  // inside a transaction, so it comes before any Begin.
  if (!connection->Run("PRAGMA foreign_keys = ON", {})) {
    why = connection->Error();
    return nullptr;
  }
  return connection;
}

}  // namespace results
