#include "store/schema.hpp"

namespace store::schema {

namespace {

// Version 1: a test record in its tables, keyed by the run's identifier. Times are text,
// ISO 8601 in UTC with milliseconds as the recording writes them, which sorts as time does.
const char* const kVersion1[] = {
    "CREATE TABLE kestrawl_schema (version INTEGER NOT NULL)",
    "INSERT INTO kestrawl_schema (version) VALUES (0)",
    // One row a test: the card, the station, the times, the limits as a whole, the answer.
    "CREATE TABLE runs ("
    " run_id TEXT PRIMARY KEY,"
    " card_label TEXT NOT NULL,"
    " base INTEGER NOT NULL,"
    " station TEXT NOT NULL,"
    " started_utc TEXT,"
    " ended_utc TEXT,"
    " program_version TEXT NOT NULL,"
    " noise_limit_counts INTEGER NOT NULL,"
    " windows_digest TEXT,"
    " answer_class TEXT NOT NULL,"
    " status INTEGER NOT NULL,"
    " byte_order TEXT NOT NULL,"
    " answer TEXT NOT NULL,"
    " why TEXT NOT NULL,"
    " cycles BIGINT NOT NULL,"
    " readings BIGINT NOT NULL,"
    " recording_name TEXT,"
    " recording_digest TEXT,"
    " stored_utc TEXT NOT NULL)",
    "CREATE INDEX runs_by_card ON runs (card_label, started_utc)",
    // Each channel's limits in force: its noise limit and its window, where it has one.
    "CREATE TABLE limits ("
    " run_id TEXT NOT NULL REFERENCES runs (run_id),"
    " channel INTEGER NOT NULL,"
    " noise_limit_counts INTEGER NOT NULL,"
    " window_low_volts DOUBLE PRECISION,"
    " window_high_volts DOUBLE PRECISION,"
    " PRIMARY KEY (run_id, channel))",
    // Every finding, in the verdict's order.
    "CREATE TABLE findings ("
    " run_id TEXT NOT NULL REFERENCES runs (run_id),"
    " finding INTEGER NOT NULL,"
    " kind TEXT NOT NULL,"
    " consequence INTEGER NOT NULL,"
    " intermittent INTEGER NOT NULL,"
    " byte_table TEXT NOT NULL,"
    " line INTEGER,"
    " line_reads INTEGER,"
    " cycles_held BIGINT NOT NULL,"
    " first_cycle BIGINT NOT NULL,"
    " last_cycle BIGINT NOT NULL,"
    " first_time_utc TEXT,"
    " last_time_utc TEXT,"
    " words TEXT NOT NULL,"
    " PRIMARY KEY (run_id, finding))",
    // The channels a finding names, one row each, so that "which cards failed channel 12"
    // is a join.
    "CREATE TABLE finding_channels ("
    " run_id TEXT NOT NULL,"
    " finding INTEGER NOT NULL,"
    " channel INTEGER NOT NULL,"
    " PRIMARY KEY (run_id, finding, channel),"
    " FOREIGN KEY (run_id, finding) REFERENCES findings (run_id, finding))",
    "CREATE INDEX finding_channels_by_channel ON finding_channels (channel)",
    // A finding's figures by name, on a channel or (channel -1) on the finding as a whole:
    // a kind with new figures needs no new column.
    "CREATE TABLE finding_figures ("
    " run_id TEXT NOT NULL,"
    " finding INTEGER NOT NULL,"
    " channel INTEGER NOT NULL,"
    " figure TEXT NOT NULL,"
    " value DOUBLE PRECISION NOT NULL,"
    " PRIMARY KEY (run_id, finding, channel, figure),"
    " FOREIGN KEY (run_id, finding) REFERENCES findings (run_id, finding))",
    // Each channel's statistics on each range it was read on: its history across tests.
    "CREATE TABLE channel_stats ("
    " run_id TEXT NOT NULL REFERENCES runs (run_id),"
    " channel INTEGER NOT NULL,"
    " range_code INTEGER NOT NULL,"
    " readings BIGINT NOT NULL,"
    " lowest_volts DOUBLE PRECISION NOT NULL,"
    " highest_volts DOUBLE PRECISION NOT NULL,"
    " mean_volts DOUBLE PRECISION NOT NULL,"
    " noise_counts INTEGER NOT NULL,"
    " moves_compared BIGINT NOT NULL,"
    " rail_cycles BIGINT NOT NULL,"
    " PRIMARY KEY (run_id, channel, range_code))",
};

// Version 2: the readings themselves, where asked, one row a cycle and byte order with the
// 48 words in one value (96 bytes, channel 0 first, each word high byte first), so that a
// day of them is 172,800 rows a run rather than eight million; the runs say whether
// theirs are stored, and are found by station.
const char* const kVersion2[] = {
    "CREATE TABLE readings ("
    " run_id TEXT NOT NULL REFERENCES runs (run_id),"
    " cycle BIGINT NOT NULL,"
    " high_first INTEGER NOT NULL,"
    " time_utc TEXT,"
    " range_code INTEGER NOT NULL,"
    " words {blob} NOT NULL,"
    " PRIMARY KEY (run_id, cycle, high_first))",
    "ALTER TABLE runs ADD COLUMN readings_stored INTEGER NOT NULL DEFAULT 0",
    "CREATE INDEX runs_by_station ON runs (station, started_utc)",
};

// 3: the verdict's answer classes (pass, no_fault_found, setting, undecided, fault, unread)
// and its notes, findings said that are no fault. A test stored as "sound" was answered
// PASS, and is a pass.
const char* const kVersion3[] = {
    "ALTER TABLE findings ADD COLUMN note INTEGER NOT NULL DEFAULT 0",
    "UPDATE runs SET answer_class = 'pass' WHERE answer_class = 'sound'",
};

std::string Spelt(std::string text, Dialect dialect) {
  const std::string word = "{blob}";
  for (std::size_t at; (at = text.find(word)) != std::string::npos;)
    text.replace(at, word.size(), dialect == Dialect::kSqlite ? "BLOB" : "BYTEA");
  return text;
}

template <std::size_t N>
std::vector<std::string> All(const char* const (&list)[N], Dialect dialect) {
  std::vector<std::string> steps;
  for (const char* s : list) steps.push_back(Spelt(s, dialect));
  return steps;
}

}  // namespace

std::vector<std::string> Steps(int version, Dialect dialect) {
  std::vector<std::string> steps;
  if (version == 1) steps = All(kVersion1, dialect);
  if (version == 2) steps = All(kVersion2, dialect);
  if (version == 3) steps = All(kVersion3, dialect);
  steps.push_back("UPDATE kestrawl_schema SET version = " + std::to_string(version));
  return steps;
}

std::string Bound(const std::string& statement, Dialect dialect) {
  if (dialect == Dialect::kSqlite) return statement;
  std::string out;
  int n = 0;
  bool quoted = false;
  for (char c : statement) {
    if (c == '\'') quoted = !quoted;
    if (c == '?' && !quoted)
      out += "$" + std::to_string(++n);
    else
      out += c;
  }
  return out;
}

}  // namespace store::schema
