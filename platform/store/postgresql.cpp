// The results store on a PostgreSQL server, through libpq: the URL handed to it whole, the
// password from its own environment (PGPASSWORD) or password file (~/.pgpass). Every
// statement prepared once a connection and run with its parameters apart from its text.
// libpq is loaded the first time a server is asked for, not linked: it brings twenty more
// libraries (TLS, Kerberos, LDAP) that every start of the programs would otherwise load,
// the real card's under its capability among them.
#include <dlfcn.h>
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

// The calls of libpq the store makes.
struct Pq {
  decltype(&::PQclear) clear = nullptr;
  decltype(&::PQcmdTuples) cmdTuples = nullptr;
  decltype(&::PQconnectdbParams) connectdbParams = nullptr;
  decltype(&::PQerrorMessage) errorMessage = nullptr;
  decltype(&::PQexecPrepared) execPrepared = nullptr;
  decltype(&::PQfinish) finish = nullptr;
  decltype(&::PQgetisnull) getisnull = nullptr;
  decltype(&::PQgetlength) getlength = nullptr;
  decltype(&::PQgetvalue) getvalue = nullptr;
  decltype(&::PQnfields) nfields = nullptr;
  decltype(&::PQntuples) ntuples = nullptr;
  decltype(&::PQprepare) prepare = nullptr;
  decltype(&::PQresultErrorMessage) resultErrorMessage = nullptr;
  decltype(&::PQresultStatus) resultStatus = nullptr;
  decltype(&::PQsetNoticeProcessor) setNoticeProcessor = nullptr;
  decltype(&::PQstatus) status = nullptr;
};

template <typename Call>
void Take(void* library, const char* name, Call& call, bool& loaded) {
  call = reinterpret_cast<Call>(dlsym(library, name));
  loaded = loaded && call != nullptr;
}

// libpq's calls, loaded once; nullptr, with why, where the library cannot be had.
const Pq* LoadPq(std::string& why) {
  static Pq pq;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    void* library = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    bool loaded = library != nullptr;
    if (!loaded) failure = std::string("cannot load libpq (") + dlerror() + "); install libpq5";
    if (loaded) {
      Take(library, "PQclear", pq.clear, loaded);
      Take(library, "PQcmdTuples", pq.cmdTuples, loaded);
      Take(library, "PQconnectdbParams", pq.connectdbParams, loaded);
      Take(library, "PQerrorMessage", pq.errorMessage, loaded);
      Take(library, "PQexecPrepared", pq.execPrepared, loaded);
      Take(library, "PQfinish", pq.finish, loaded);
      Take(library, "PQgetisnull", pq.getisnull, loaded);
      Take(library, "PQgetlength", pq.getlength, loaded);
      Take(library, "PQgetvalue", pq.getvalue, loaded);
      Take(library, "PQnfields", pq.nfields, loaded);
      Take(library, "PQntuples", pq.ntuples, loaded);
      Take(library, "PQprepare", pq.prepare, loaded);
      Take(library, "PQresultErrorMessage", pq.resultErrorMessage, loaded);
      Take(library, "PQresultStatus", pq.resultStatus, loaded);
      Take(library, "PQsetNoticeProcessor", pq.setNoticeProcessor, loaded);
      Take(library, "PQstatus", pq.status, loaded);
      if (!loaded) failure = "the libpq installed lacks a call the store makes; install libpq5";
    }
  }
  if (!failure.empty()) {
    why = failure;
    return nullptr;
  }
  return &pq;
}

// libpq's message, its first line: the reason without the server's hints.
std::string FirstLine(const char* message) {
  std::string text = message != nullptr ? message : "";
  std::size_t end = text.find('\n');
  return end == std::string::npos ? text : text.substr(0, end);
}

class Postgresql : public Connection {
 public:
  Postgresql(const Pq& pq, PGconn* db) : pq_(pq), db_(db) {}
  ~Postgresql() override { pq_.finish(db_); }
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
    PGresult* result = pq_.execPrepared(db_, name->c_str(), static_cast<int>(params.size()),
                                        values.data(), lengths.data(), formats.data(), 0);
    ExecStatusType status = pq_.resultStatus(result);
    bool done = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!done) {
      error_ = FirstLine(pq_.resultErrorMessage(result));
      if (error_.empty()) error_ = FirstLine(pq_.errorMessage(db_));
    }
    if (done && rows != nullptr)
      for (int r = 0; r < pq_.ntuples(result); ++r) {
        Row row;
        for (int c = 0; c < pq_.nfields(result); ++c)
          if (pq_.getisnull(result, r, c))
            row.emplace_back();
          else
            row.emplace_back(std::string(pq_.getvalue(result, r, c),
                                         static_cast<std::size_t>(pq_.getlength(result, r, c))));
        rows->push_back(std::move(row));
      }
    if (done && changed != nullptr) *changed = std::atol(pq_.cmdTuples(result));
    pq_.clear(result);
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
    PGresult* result = pq_.prepare(db_, name.c_str(), bound.c_str(), count, nullptr);
    bool done = pq_.resultStatus(result) == PGRES_COMMAND_OK;
    if (!done) error_ = FirstLine(pq_.resultErrorMessage(result));
    pq_.clear(result);
    if (!done) {
      if (error_.empty()) error_ = FirstLine(pq_.errorMessage(db_));
      return nullptr;
    }
    return &(names_[text] = name);
  }

  const Pq& pq_;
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
  const Pq* pq = LoadPq(why);
  if (pq == nullptr) return nullptr;
  PGconn* db = pq->connectdbParams(keywords, values, 1);
  if (db == nullptr || pq->status(db) != CONNECTION_OK) {
    why = db != nullptr ? FirstLine(pq->errorMessage(db)) : "out of memory";
    pq->finish(db);
    return nullptr;
  }
  auto connection = std::make_unique<Postgresql>(*pq, db);
  // Notices (a table that exists already) are not the user's business.
  pq->setNoticeProcessor(
      db, [](void*, const char*) {}, nullptr);
  return connection;
}

}  // namespace results
