/*
 * Keeps test records in a SQL database and reads them back, SQLite and PostgreSQL sharing the
 * statements that carry the data. Open makes the connection and has Migrate bring the schema up to
 * date before the caller gets it. Store writes one run in one transaction, the runs row first,
 * since its insert tells whether the run is there already, then the parts and the readings. Load
 * takes the matching runs and hangs the rows of the other tables on them. Unknown values are
 * written as NULL and turned back on reading, so both sides must change together.
 */
#include "platform/store/results.hpp"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>

#include "recording/csv.hpp"
#include "recording/time_forms.hpp"
#include "store/schema.hpp"
#include "store/url.hpp"

namespace results {

namespace {

using store::CycleReadings;
using store::TestRecord;

// 0 stands for an unknown time and is stored as NULL, which Millis reads back as 0. The bounds of
// a filter pass through here too, so they have the same form as the times stored.
Value TimeOf(std::uint64_t millis) {
  if (millis == 0) return Value::Null();
  char text[csv::kTimeSize];
  csv::TimeText(millis, text);
  return Value::Text(text);
}

Value TextOrNull(const std::string& text) {
  return text.empty() ? Value::Null() : Value::Text(text);
}

std::uint64_t Now() {
  using namespace std::chrono;
  return static_cast<std::uint64_t>(
      duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// Undoes what a failed transaction did; the failure's reason is what is kept.
bool Abandon(Connection& c, std::string& why) {
  // Taken before the ROLLBACK, which, failing in its turn, could leave its own error in place of
  // the one that matters.
  why = c.Error();
  c.Run("ROLLBACK", {});
  return false;
}

// A run stored before makes the insert do nothing and leaves `changed` at 0, which Store takes as
// already there; run_id alone decides. The values go by position, so a new column needs its name,
// its mark and its value at the same place. readings_stored is not listed: InsertReadings sets it.
bool Insert(Connection& c, const TestRecord& r, long& changed) {
  return c.Run(
      "INSERT INTO runs (run_id, card_label, base, station, started_utc, ended_utc, "
      "program_version, noise_limit_counts, windows_digest, answer_class, status, byte_order, "
      "answer, why, cycles, readings, recording_name, recording_digest, stored_utc) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
      "ON CONFLICT (run_id) DO NOTHING",
      {Value::Text(r.run), Value::Text(r.label), Value::Integer(r.base), Value::Text(r.station),
       TimeOf(r.started), TimeOf(r.ended), Value::Text(r.version), Value::Integer(r.usualNoise),
       TextOrNull(r.windowsDigest), Value::Text(r.answerClass), Value::Integer(r.status),
       Value::Text(r.byteOrder), Value::Text(r.answer), Value::Text(r.why),
       Value::Integer(r.cycles), Value::Integer(r.readings), TextOrNull(r.recordingName),
       TextOrNull(r.recordingDigest), TimeOf(Now())},
      nullptr, &changed);
}

bool InsertParts(Connection& c, const TestRecord& r) {
  const Value run = Value::Text(r.run);
  // A channel without a window has both bounds NULL; Load tells the two cases apart by the lower
  // one.
  for (const store::LimitRecord& l : r.limits)
    if (!c.Run("INSERT INTO limits (run_id, channel, noise_limit_counts, window_low_volts, "
               "window_high_volts) VALUES (?, ?, ?, ?, ?)",
               {run, Value::Integer(l.channel), Value::Integer(l.noiseLimit),
                l.window ? Value::Real(l.low) : Value::Null(),
                l.window ? Value::Real(l.high) : Value::Null()}))
      return false;
  for (std::size_t i = 0; i < r.findings.size(); ++i) {
    const store::FindingRecord& g = r.findings[i];
    // A finding is known by its place in the list, counted from 0. Load sorts by this number and
    // uses it as an index when it hands out channels and figures, so the numbers must have no
    // gaps.
    Value at = Value::Integer(static_cast<std::int64_t>(i));
    if (!c.Run("INSERT INTO findings (run_id, finding, kind, consequence, intermittent, "
               "byte_table, line, line_reads, cycles_held, first_cycle, last_cycle, "
               "first_time_utc, last_time_utc, words, note) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {run, at, Value::Text(g.kind), Value::Integer(g.consequence),
                Value::Integer(g.intermittent), Value::Text(g.table),
                g.line < 0 ? Value::Null() : Value::Integer(g.line),
                g.lineReads < 0 ? Value::Null() : Value::Integer(g.lineReads),
                Value::Integer(g.cyclesHeld), Value::Integer(g.firstCycle),
                Value::Integer(g.lastCycle), TimeOf(g.firstTime), TimeOf(g.lastTime),
                Value::Text(g.words), Value::Integer(g.note)}))
      return false;
    for (int ch : g.channels)
      if (!c.Run("INSERT INTO finding_channels (run_id, finding, channel) VALUES (?, ?, ?)",
                 {run, at, Value::Integer(ch)}))
        return false;
    for (const store::Figure& f : g.figures)
      if (!c.Run("INSERT INTO finding_figures (run_id, finding, channel, figure, value) "
                 "VALUES (?, ?, ?, ?, ?)",
                 {run, at, Value::Integer(f.channel), Value::Text(f.name), Value::Real(f.value)}))
        return false;
  }
  for (const store::ChannelRecord& s : r.channels)
    if (!c.Run("INSERT INTO channel_stats (run_id, channel, range_code, readings, lowest_volts, "
               "highest_volts, mean_volts, noise_counts, moves_compared, rail_cycles) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               {run, Value::Integer(s.channel), Value::Integer(s.range), Value::Integer(s.readings),
                Value::Real(s.lowest), Value::Real(s.highest), Value::Real(s.mean),
                Value::Integer(s.noise), Value::Integer(s.compared), Value::Integer(s.railCycles)}))
      return false;
  return true;
}

// The readings go a hundred rows a statement: a server then answers 72 statements for an
// hour rather than 7200.
constexpr std::size_t kReadingsAStatement = 100;

bool InsertReadings(Connection& c, const TestRecord& r, const std::vector<CycleReadings>& rows) {
  const Value run = Value::Text(r.run);
  // Flat, six values to a row: 250 rows fill two statements of 600 values and leave 300 for a
  // third. Databases cap the values one statement may bind, so a larger batch or a new column has
  // to stay below that.
  std::vector<Value> params;
  auto flush = [&]() {
    // Nothing is left over when the rows come to an exact multiple of the batch, or to none, and
    // an INSERT without values would not parse.
    if (params.empty()) return true;
    std::string statement =
        "INSERT INTO readings (run_id, cycle, high_first, time_utc, range_code, words) VALUES ";
    // The text depends on the number of rows alone, so full batches share one text, and a
    // connection that keeps prepared statements by their text, as the PostgreSQL one does,
    // prepares it once.
    for (std::size_t i = 0; i < params.size() / 6; ++i)
      statement += i == 0 ? "(?, ?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?, ?)";
    bool done = c.Run(statement, params);
    params.clear();
    return done;
  };
  std::string words(2 * store::kChannels, '\0');
  for (const CycleReadings& row : rows) {
    for (int ch = 0; ch < store::kChannels; ++ch) {
      // Each word goes high byte first, whatever the machine's own order: 0x1234 in channel 0
      // becomes 0x12 at place 0 and 0x34 at place 1.
      words[2 * ch] = static_cast<char>(row.words[ch] >> 8);
      words[2 * ch + 1] = static_cast<char>(row.words[ch] & 0xFF);
    }
    params.insert(params.end(), {run, Value::Integer(row.cycle), Value::Integer(row.highFirst),
                                 TimeOf(row.time), Value::Integer(row.range), Value::Blob(words)});
    if (params.size() == 6 * kReadingsAStatement && !flush()) return false;
  }
  // Set last and in the same transaction, so the mark is seen only together with the whole of the
  // readings.
  return flush() && c.Run("UPDATE runs SET readings_stored = 1 WHERE run_id = ?", {run});
}

// The conditions of `filter`, each with its parameter, on the runs table as `runs`.
std::string Where(const Filter& f, std::vector<Value>& params) {
  std::string where = " WHERE 1 = 1";
  auto add = [&](const char* condition, Value v) {
    where += condition;
    params.push_back(std::move(v));
  };
  if (!f.label.empty()) add(" AND runs.card_label = ?", Value::Text(f.label));
  if (!f.station.empty()) add(" AND runs.station = ?", Value::Text(f.station));
  if (!f.answerClass.empty()) add(" AND runs.answer_class = ?", Value::Text(f.answerClass));
  // `since` is included and `until` is not, so periods laid end to end count no run twice. A run
  // whose start is NULL meets neither comparison and drops out once a bound is given.
  if (f.since != 0) add(" AND runs.started_utc >= ?", TimeOf(f.since));
  if (f.until != 0) add(" AND runs.started_utc < ?", TimeOf(f.until));
  return where;
}

const std::string& Text(const Row& row, std::size_t at) {
  static const std::string none;
  return row[at] ? *row[at] : none;
}
// NULL and 0 look alike here; where the difference counts, as for a finding's line, Load tests the
// column first.
long long Integer(const Row& row, std::size_t at) {
  return row[at] ? std::atoll(row[at]->c_str()) : 0;
}
double Real(const Row& row, std::size_t at) {
  return row[at] ? std::strtod(row[at]->c_str(), nullptr) : 0;
}
std::uint64_t Millis(const Row& row, std::size_t at) {
  std::uint64_t millis = 0;
  // A text that does not parse counts as unknown, whatever the failed read left in `millis`.
  if (row[at] && !time_forms::Read(row[at]->c_str(), millis)) millis = 0;
  return millis;
}

}  // namespace

std::string Station() {
  if (const char* named = std::getenv("KESTRAWL_STATION"); named != nullptr && *named != '\0')
    return named;
  char host[256] = "";
  // One byte short of the buffer, which starts all zero: a name cut to fit may come without its
  // terminator, and the last byte then supplies it.
  if (gethostname(host, sizeof host - 1) != 0) return "";
  return host;
}

std::unique_ptr<Connection> Open(const std::string& url, std::string& why) {
  store::Where where;
  if (!store::Parse(url, where, why)) return nullptr;
  std::unique_ptr<Connection> c = where.kind == store::Kind::kSqlite
                                      ? OpenSqlite(where.target, why)
                                      : OpenPostgresql(where.target, why);
  if (c == nullptr || !Migrate(*c, why)) return nullptr;
  return c;
}

bool Migrate(Connection& c, std::string& why) {
  bool has = false;
  // The lock comes before the first look at the schema, so that of two programs starting on a new
  // store the second waits and then finds the tables made. On PostgreSQL it lasts until the
  // transaction ends, by COMMIT or ROLLBACK.
  if (!c.Begin() || !c.LockSchema() || !c.HasTable("kestrawl_schema", has)) return Abandon(c, why);
  int version = 0;
  if (has) {
    std::vector<Row> rows;
    if (!c.Run("SELECT version FROM kestrawl_schema", {}, &rows)) return Abandon(c, why);
    version = rows.empty() ? 0 : static_cast<int>(Integer(rows[0], 0));
  }
  if (version > store::schema::kVersion) {
    // Rolled back directly: no statement has failed, so Abandon would find no reason in the
    // connection.
    c.Run("ROLLBACK", {});
    why = "its schema is version " + std::to_string(version) +
          ", made by a later program (this one has " + std::to_string(store::schema::kVersion) +
          "); store with the later program";
    return false;
  }
  // A store at version 1 under a program at 3 runs the steps of 2, then those of 3; a new store
  // counts as 0 and starts with those of 1. One transaction holds them all, so a failure leaves
  // the old version whole. The version number is not written here: that falls to the steps.
  for (int next = version + 1; next <= store::schema::kVersion; ++next)
    for (const std::string& step : store::schema::Steps(next, c.Dialect()))
      if (!c.Run(step, {})) return Abandon(c, why);
  if (!c.Run("COMMIT", {})) return Abandon(c, why);
  return true;
}

Stored Store(Connection& c, const TestRecord& r, const std::vector<CycleReadings>* readings,
             std::string& why) {
  long changed = 0;
  if (!c.Begin() || !Insert(c, r, changed)) return Abandon(c, why), Stored::kFailed;
  // The run stays as it was stored: nothing is compared or updated, and readings passed this time
  // are not added to it.
  if (changed == 0) {
    c.Run("ROLLBACK", {});
    return Stored::kAlready;
  }
  if (!InsertParts(c, r) || (readings != nullptr && !InsertReadings(c, r, *readings)) ||
      !c.Run("COMMIT", {}))
    return Abandon(c, why), Stored::kFailed;
  return Stored::kStored;
}

// `records` is emptied and filled before the other tables are read, so after false it may hold
// runs without their parts; use it after true alone.
bool Load(Connection& c, const Filter& filter, std::vector<TestRecord>& records, std::string& why) {
  std::vector<Value> params;
  const std::string where = Where(filter, params);
  std::vector<Row> rows;
  // One snapshot for every table read, so that a test stored meanwhile is all there or not.
  if (!c.BeginRead()) return Abandon(c, why);
  if (!c.Run("SELECT run_id, card_label, base, station, started_utc, ended_utc, program_version, "
             "noise_limit_counts, windows_digest, answer_class, status, byte_order, answer, why, "
             "cycles, readings, recording_name, recording_digest FROM runs" +
                 where + " ORDER BY started_utc, run_id",
             params, &rows))
    return Abandon(c, why);
  std::map<std::string, std::size_t> at;
  records.clear();
  records.reserve(rows.size());
  for (const Row& row : rows) {
    TestRecord r;
    r.run = Text(row, 0);
    r.label = Text(row, 1);
    r.base = static_cast<int>(Integer(row, 2));
    r.station = Text(row, 3);
    r.started = Millis(row, 4);
    r.ended = Millis(row, 5);
    r.version = Text(row, 6);
    r.usualNoise = static_cast<int>(Integer(row, 7));
    r.windowsDigest = Text(row, 8);
    r.answerClass = Text(row, 9);
    r.status = static_cast<int>(Integer(row, 10));
    r.byteOrder = Text(row, 11);
    r.answer = Text(row, 12);
    r.why = Text(row, 13);
    r.cycles = static_cast<std::uint32_t>(Integer(row, 14));
    r.readings = static_cast<std::uint32_t>(Integer(row, 15));
    r.recordingName = Text(row, 16);
    r.recordingDigest = Text(row, 17);
    at[r.run] = records.size();
    records.push_back(std::move(r));
  }
  // Reads one table of parts under the same filter: the JOIN brings in the runs columns the
  // conditions name, and the parameters are bound again in the same order. Each select must call
  // its table t and put run_id first, as column 0 is what finds the record.
  auto each = [&](const std::string& select, const std::string& order, auto take) {
    std::vector<Row> part;
    if (!c.Run(select + " JOIN runs ON runs.run_id = t.run_id" + where + " ORDER BY " + order,
               params, &part))
      return false;
    for (const Row& row : part)
      if (auto found = at.find(Text(row, 0)); found != at.end()) take(records[found->second], row);
    return true;
  };
  // Findings must be read before their channels and figures, which are put in by index. The &&
  // stops at the first table that fails.
  bool read =
      each(
          "SELECT t.run_id, t.channel, t.noise_limit_counts, t.window_low_volts, "
          "t.window_high_volts FROM limits t",
          "t.run_id, t.channel",
          [](TestRecord& r, const Row& row) {
            r.limits.push_back({static_cast<int>(Integer(row, 1)),
                                static_cast<int>(Integer(row, 2)), row[3].has_value(), Real(row, 3),
                                Real(row, 4)});
          }) &&
      each(
          "SELECT t.run_id, t.kind, t.consequence, t.intermittent, t.byte_table, t.line, "
          "t.line_reads, t.cycles_held, t.first_cycle, t.last_cycle, t.first_time_utc, "
          "t.last_time_utc, t.words, t.note FROM findings t",
          "t.run_id, t.finding",
          [](TestRecord& r, const Row& row) {
            store::FindingRecord g;
            g.kind = Text(row, 1);
            g.consequence = Integer(row, 2) != 0;
            g.intermittent = Integer(row, 3) != 0;
            g.table = Text(row, 4);
            g.line = row[5] ? static_cast<int>(Integer(row, 5)) : -1;
            g.lineReads = row[6] ? static_cast<int>(Integer(row, 6)) : -1;
            g.cyclesHeld = static_cast<std::uint32_t>(Integer(row, 7));
            g.firstCycle = static_cast<std::uint32_t>(Integer(row, 8));
            g.lastCycle = static_cast<std::uint32_t>(Integer(row, 9));
            g.firstTime = Millis(row, 10);
            g.lastTime = Millis(row, 11);
            g.words = Text(row, 12);
            g.note = Integer(row, 13) != 0;
            r.findings.push_back(std::move(g));
          }) &&
      each("SELECT t.run_id, t.finding, t.channel FROM finding_channels t",
           "t.run_id, t.finding, t.channel",
           [](TestRecord& r, const Row& row) {
             // A number with no finding behind it is passed over; a negative one turns huge as
             // std::size_t and fails the same test.
             if (auto g = static_cast<std::size_t>(Integer(row, 1)); g < r.findings.size())
               r.findings[g].channels.push_back(static_cast<int>(Integer(row, 2)));
           }) &&
      each("SELECT t.run_id, t.finding, t.channel, t.figure, t.value FROM finding_figures t",
           "t.run_id, t.finding, t.channel, t.figure",
           [](TestRecord& r, const Row& row) {
             if (auto g = static_cast<std::size_t>(Integer(row, 1)); g < r.findings.size())
               r.findings[g].figures.push_back(
                   {static_cast<int>(Integer(row, 2)), Text(row, 3), Real(row, 4)});
           }) &&
      each(
          "SELECT t.run_id, t.channel, t.range_code, t.readings, t.lowest_volts, "
          "t.highest_volts, t.mean_volts, t.noise_counts, t.moves_compared, t.rail_cycles "
          "FROM channel_stats t",
          "t.run_id, t.channel, t.range_code", [](TestRecord& r, const Row& row) {
            store::ChannelRecord s;
            s.channel = static_cast<int>(Integer(row, 1));
            s.range = static_cast<int>(Integer(row, 2));
            s.readings = static_cast<std::uint32_t>(Integer(row, 3));
            s.lowest = Real(row, 4);
            s.highest = Real(row, 5);
            s.mean = Real(row, 6);
            s.noise = static_cast<unsigned>(Integer(row, 7));
            s.compared = static_cast<std::uint32_t>(Integer(row, 8));
            s.railCycles = static_cast<std::uint32_t>(Integer(row, 9));
            r.channels.push_back(s);
          });
  // Nothing was written: the COMMIT only ends the snapshot and frees the connection for its next
  // transaction.
  if (!read || !c.Run("COMMIT", {})) return Abandon(c, why);
  return true;
}

}  // namespace results
