// The results store on a PostgreSQL server, through libpq: the URL handed to it whole, the
// password from its own environment (PGPASSWORD) or password file (~/.pgpass). Every
// statement prepared once a connection and run with its parameters apart from its text.
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include "platform/store/connection.hpp"

namespace results {

namespace {

// A server that does not answer is given up after this long, unless the URL says otherwise.
constexpr const char* kConnectSeconds = "10";
constexpr const char* kGoneMillis = "30000";
// Any number, the same in every station: the lock they make the schema under.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(4011)";

// libpq's message, its first line: the reason without the server's hints.
std::string FirstLine(const char* message) {
  std::string text = message != nullptr ? message : "";
  std::size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

class Postgresql : public Connection {
 public:
  explicit Postgresql(PGconn* db) : db_(db) {}
  ~Postgresql() override { PQfinish(db_); }
  store::schema::Dialect Dialect() const override { return store::schema::Dialect::kPostgresql; }

  bool Execute(const std::string& text, const std::vector<Value>& params, std::vector<Row>* rows,
               long* changed) override {
    const std::string* name = Prepared(text, static_cast<int>(params.size()));
    if (name == nullptr) return false;
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size());
    std::vector<int> lengths(params.size()), formats(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
      const Value& v = params[i];
      char number[32];
      switch (v.type) {
        case Value::Type::kNull:
          values[i] = nullptr;
          continue;
        case Value::Type::kInteger:
          texts[i] = std::to_string(v.integer);
          break;
        case Value::Type::kReal:
          std::snprintf(number, sizeof number, "%.17g", v.real);
          texts[i] = number;
          break;
        case Value::Type::kText:
          texts[i] = v.text;
          break;
        case Value::Type::kBlob:
          values[i] = v.text.data();
          lengths[i] = static_cast<int>(v.text.size());
          formats[i] = 1;
          continue;
      }
      values[i] = texts[i].c_str();
    }
    PGresult* result = PQexecPrepared(db_, name->c_str(), static_cast<int>(params.size()),
                                      values.data(), lengths.data(), formats.data(), 0);
    ExecStatusType status = PQresultStatus(result);
    bool done = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!done) {
      error_ = FirstLine(PQresultErrorMessage(result));
      if (error_.empty()) error_ = FirstLine(PQerrorMessage(db_));
    }
    if (done && rows != nullptr)
      for (int r = 0; r < PQntuples(result); ++r) {
        Row row;
        for (int c = 0; c < PQnfields(result); ++c)
          if (PQgetisnull(result, r, c))
            row.emplace_back();
          else
            row.emplace_back(std::string(PQgetvalue(result, r, c),
                                         static_cast<std::size_t>(PQgetlength(result, r, c))));
        rows->push_back(std::move(row));
      }
    if (done && changed != nullptr) *changed = std::atol(PQcmdTuples(result));
    PQclear(result);
    return done;
  }

  bool Begin() override { return Run("BEGIN", {}); }
  bool BeginRead() override { return Run("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}); }
  bool LockSchema() override { return Run(kSchemaLock, {}); }

  bool HasTable(const std::string& name, bool& has) override {
    std::vector<Row> rows;
    if (!Run("SELECT to_regclass(?::text) IS NOT NULL", {Value::Text(name)}, &rows)) return false;
    has = !rows.empty() && rows[0][0] == std::string("t");
    return true;
  }

 private:
  const std::string* Prepared(const std::string& text, int count) {
    auto found = names_.find(text);
    if (found != names_.end()) return &found->second;
    std::string name = "s" + std::to_string(names_.size());
    std::string bound = store::schema::Bound(text, store::schema::Dialect::kPostgresql);
    PGresult* result = PQprepare(db_, name.c_str(), bound.c_str(), count, nullptr);
    bool done = PQresultStatus(result) == PGRES_COMMAND_OK;
    if (!done) error_ = FirstLine(PQresultErrorMessage(result));
    PQclear(result);
    if (!done) {
      if (error_.empty()) error_ = FirstLine(PQerrorMessage(db_));
      return nullptr;
    }
    return &(names_[text] = name);
  }

  PGconn* db_;
  std::map<std::string, std::string> names_;
};

}  // namespace

std::unique_ptr<Connection> OpenPostgresql(const std::string& url, std::string& why) {
  // The URL's own connect_timeout, where it has one, comes after the default and wins.
  // A server that goes away in the middle of a store (a network cut, not a shutdown, which
  // says so) fails the store after kGoneMillis rather than leaving the run waiting.
  const char* keywords[] = {"connect_timeout",           "tcp_user_timeout", "keepalives_idle",
                            "fallback_application_name", "dbname",           nullptr};
  const char* values[] = {kConnectSeconds, kGoneMillis, "10",
                          "kestrawl-diag", url.c_str(), nullptr};
  PGconn* db = PQconnectdbParams(keywords, values, 1);
  if (db == nullptr || PQstatus(db) != CONNECTION_OK) {
    why = db != nullptr ? FirstLine(PQerrorMessage(db)) : "out of memory";
    PQfinish(db);
    return nullptr;
  }
  auto connection = std::make_unique<Postgresql>(db);
  // Notices (a table that exists already) are not the user's business.
  PQsetNoticeProcessor(
      db, [](void*, const char*) {}, nullptr);
  return connection;
}

}  // namespace results
