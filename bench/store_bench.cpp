// The benchmark of the results store: a run's test record stored, and the record with an
// hour of readings (--results-readings), into SQLite and PostgreSQL, each beside a plain
// bulk load of the same data in the same run (sqlite3's .import of the same rows as CSV,
// and PostgreSQL's COPY through libpq); then a page of 10,000 stored records drawn from
// each store against the same page drawn from their 10,000 recordings. Wall time, the
// median of a few runs. The server is the one bench/store_bench.sh starts, named by the
// last argument; without it PostgreSQL is left out.
//
// Usage: kestrawl-bench-store RECORDING_TOOL REPORT WORK_DIR CYCLES RECORDS [POSTGRESQL_URL]
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/store/import.hpp"
#include "platform/store/results.hpp"
#include "recording/csv.hpp"
#include "verdict/tally.hpp"

namespace {

using Clock = std::chrono::steady_clock;
// Median takes the upper middle value, so of these twenty times it reports the eleventh smallest,
// and of the five below the third.
constexpr int kRecordRuns = 20;
constexpr int kReadingsRuns = 5;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// Works on its own copy, since sorting reorders it. An empty list gives 0 instead of an index past
// the end.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// std::exit does not destroy the callers' locals or return to main, so after a failure the card
// files that main deletes at its end stay in the work directory.
[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "kestrawl-bench-store: %s\n", why.c_str());
  std::exit(1);
}

// Runs `argv`, its standard input from `in` (or none), output to /dev/null; its seconds.
double Run(const std::vector<std::string>& argv, const std::string& in = "/dev/null") {
  // The child inherits a copy of any unwritten stdout buffer, and its freopen would flush that
  // copy to the real output, printing table rows twice. Emptying the buffer before the fork
  // prevents it.
  std::fflush(stdout);
  // The clock covers fork, program start-up, the work and the exit, so a short command's time is
  // largely its start-up.
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    // Only input and output are redirected; standard error stays the benchmark's own, so a tool's
    // messages still show. The child leaves by _exit, which skips the exit handlers and stdio
    // buffers copied from the parent.
    if (!std::freopen(in.c_str(), "r", stdin) || !std::freopen("/dev/null", "w", stdout))
      _exit(127);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv takes the name as a path, and execvp then searches PATH, which is how a bare "sqlite3"
    // is found. Either call returns only on failure, so reaching the line after them means nothing
    // was started.
    execv(args[0], args.data());
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and fails here as well, like one with a non-zero
  // status.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("'" + argv[0] + "' failed");
  return Seconds(start);
}

// Zero stands for no time and becomes an unquoted empty field, which COPY's CSV format reads as
// null.
std::string Time(std::uint64_t millis) {
  if (millis == 0) return "";
  char text[csv::kTimeSize];
  csv::TimeText(millis, text);
  return text;
}

// A quote inside the text is doubled, so a"b becomes "a""b". The outer quotes are written even for
// an empty text, which lets COPY tell an empty string from a null.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The same rows Store writes, as CSV a table, in the tables' own column order; the words
// of a cycle as hexadecimal, bytea's text form for COPY and plain text for .import.
struct Tables {
  // The bulk loads walk this list in order, so runs comes before the tables whose rows name a run,
  // and findings before its channels and figures. A table without rows still has an entry, with
  // empty text.
  std::vector<std::pair<std::string, std::string>> csv;  // table, its rows
};

// Fields are matched to columns by position alone, as no header line is written. A column added to
// a table has to be added here at the same place, or the bulk load no longer carries the rows that
// Store writes.
Tables AsCsv(const store::TestRecord& r, const std::vector<store::CycleReadings>* readings,
             bool forCopy) {
  Tables t;
  // Seventeen significant digits bring back exactly the same double when read: 0.1 is written as
  // 0.10000000000000001. The longest result has 24 characters, so the buffer holds it.
  auto num = [](double v) {
    char s[32];
    std::snprintf(s, sizeof s, "%.17g", v);
    return std::string(s);
  };
  std::string id = Quoted(r.run);
  // The doubled comma leaves the ninth column empty. The end time is written twice, as the sixth
  // column and again next to last, and the last column says whether readings come with the record.
  // The fields written without Quoted must hold no comma, quote or line break.
  t.csv.push_back({"runs", id + "," + Quoted(r.label) + "," + std::to_string(r.base) + "," +
                               Quoted(r.station) + "," + Time(r.started) + "," + Time(r.ended) +
                               "," + Quoted(r.version) + "," + std::to_string(r.usualNoise) + ",," +
                               r.answerClass + "," + std::to_string(r.status) + "," + r.byteOrder +
                               "," + Quoted(r.answer) + "," + Quoted(r.why) + "," +
                               std::to_string(r.cycles) + "," + std::to_string(r.readings) + "," +
                               Quoted(r.recordingName) + "," + r.recordingDigest + "," +
                               Time(r.ended) + "," + (readings ? "1" : "0") + "\n"});
  std::string rows;
  // A limit without a window leaves both bounds empty but keeps their commas, so each row has five
  // fields.
  for (const store::LimitRecord& l : r.limits)
    rows += id + "," + std::to_string(l.channel) + "," + std::to_string(l.noiseLimit) + "," +
            (l.window ? num(l.low) : "") + "," + (l.window ? num(l.high) : "") + "\n";
  t.csv.push_back({"limits", rows});
  std::string findings, channels, figures;
  for (std::size_t i = 0; i < r.findings.size(); ++i) {
    const store::FindingRecord& g = r.findings[i];
    // The finding's position, from 0, together with the run's name ties its channel and figure
    // rows to it.
    std::string at = std::to_string(i);
    // A negative line or lineReads means there is none and becomes an empty field.
    findings += id + "," + at + "," + g.kind + "," + std::to_string(g.consequence) + "," +
                std::to_string(g.intermittent) + "," + g.table + "," +
                (g.line < 0 ? "" : std::to_string(g.line)) + "," +
                (g.lineReads < 0 ? "" : std::to_string(g.lineReads)) + "," +
                std::to_string(g.cyclesHeld) + "," + std::to_string(g.firstCycle) + "," +
                std::to_string(g.lastCycle) + "," + Time(g.firstTime) + "," + Time(g.lastTime) +
                "," + Quoted(g.words) + "," + std::to_string(g.note) + "\n";
    for (int ch : g.channels) channels += id + "," + at + "," + std::to_string(ch) + "\n";
    for (const store::Figure& f : g.figures)
      figures += id + "," + at + "," + std::to_string(f.channel) + "," + f.name + "," +
                 num(f.value) + "\n";
  }
  t.csv.push_back({"findings", findings});
  t.csv.push_back({"finding_channels", channels});
  t.csv.push_back({"finding_figures", figures});
  // The limits entry holds its own copy of the text, so the string can be emptied and used again.
  rows.clear();
  for (const store::ChannelRecord& s : r.channels)
    rows += id + "," + std::to_string(s.channel) + "," + std::to_string(s.range) + "," +
            std::to_string(s.readings) + "," + num(s.lowest) + "," + num(s.highest) + "," +
            num(s.mean) + "," + std::to_string(s.noise) + "," + std::to_string(s.compared) + "," +
            std::to_string(s.railCycles) + "\n";
  t.csv.push_back({"channel_stats", rows});
  // Null readings leave the table out altogether, matching the 0 in the last column of the runs
  // row.
  if (readings != nullptr) {
    rows.clear();
    static const char kHex[] = "0123456789abcdef";
    for (const store::CycleReadings& c : *readings) {
      // The prefix marks bytea's hexadecimal form. COPY's CSV format gives a backslash no special
      // meaning, so it reaches the server as it stands.
      std::string words = forCopy ? "\\x" : "";
      // Each word gives four digits, highest first: 0x0AF3 is shifted by 12, 8, 4 and 0 and
      // written as 0af3.
      for (std::uint16_t w : c.words)
        for (int shift = 12; shift >= 0; shift -= 4) words += kHex[w >> shift & 0xF];
      rows += id + "," + std::to_string(c.cycle) + "," + std::to_string(c.highFirst) + "," +
              Time(c.time) + "," + std::to_string(c.range) + "," + words + "\n";
    }
    t.csv.push_back({"readings", rows});
  }
  return t;
}

// Medians in seconds. toolAlone stays 0 where no separate program does the bulk load, and Say then
// leaves its line out.
struct Figures {
  double record = 0, readings = 0, bulkRecord = 0, bulkReadings = 0, toolAlone = 0;
};

// Stores the record `runs` times, each under a run of its own; the median seconds.
double StoreTimes(results::Connection& c, store::TestRecord r,
                  const std::vector<store::CycleReadings>* readings, int runs,
                  const std::string& prefix) {
  std::vector<double> times;
  std::string why;
  for (int i = 0; i < runs; ++i) {
    // The record is this function's own copy, so the new name does not reach the caller's. It is
    // set before the clock starts.
    r.run = prefix + std::to_string(i);
    auto start = Clock::now();
    // Any result but kStored ends the program, so an attempt that stored nothing never enters the
    // median.
    if (results::Store(c, r, readings, why) != results::Stored::kStored) Fail(why);
    times.push_back(Seconds(start));
  }
  return Median(times);
}

Figures Sqlite(const std::string& dir, const store::TestRecord& record,
               const std::vector<store::CycleReadings>& rows) {
  Figures f;
  std::string db = dir + "/bench.db", why;
  // The run names are the same in each benchmark, so a database left in the work directory would
  // already hold record-0 and the rest.
  std::remove(db.c_str());
  auto c = results::Open("sqlite:" + db, why);
  if (c == nullptr) Fail(why);
  f.record = StoreTimes(*c, record, nullptr, kRecordRuns, "record-");
  f.readings = StoreTimes(*c, record, &rows, kReadingsRuns, "readings-");
  // Lets go of this connection before the sqlite3 shell opens the same file, so that the shell
  // does not meet a lock held here.
  c.reset();
  // The same rows through the sqlite3 shell, one transaction a run.
  auto bulk = [&](bool withReadings, int runs, const std::string& prefix) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
      store::TestRecord r = record;
      r.run = prefix + std::to_string(i);
      // The run's name is in each row, so the text is made anew for each run. Making it and
      // writing the files lie outside the measured time, which is only that of the shell.
      Tables t = AsCsv(r, withReadings ? &rows : nullptr, false);
      std::string script = dir + "/import.sql";
      std::ofstream s(script);
      // Without this each .import would commit by itself, and the time would hold one commit per
      // table instead of one per run.
      s << "BEGIN;\n";
      for (auto& [table, text] : t.csv) {
        std::string file = dir + "/" + table + ".csv";
        // The unnamed stream is destroyed at the end of this statement, which writes out and
        // closes the file before the shell reads it.
        std::ofstream(file) << text;
        s << ".import --csv " << file << " " << table << "\n";
      }
      s << "COMMIT;\n";
      // The script's stream is still in scope when the shell starts, so it has to be closed here
      // or its last lines could still be in the buffer.
      s.close();
      times.push_back(Run({"sqlite3", db}, script));
    }
    return Median(times);
  };
  f.bulkRecord = bulk(false, kReadingsRuns, "import-record-");
  f.bulkReadings = bulk(true, kReadingsRuns, "import-readings-");
  // The import times include starting the shell and opening the database; this measures that share
  // by itself, so a reader can set it against them.
  std::vector<double> alone;
  for (int i = 0; i < kReadingsRuns; ++i) alone.push_back(Run({"sqlite3", db, "SELECT 1"}));
  f.toolAlone = Median(alone);
  return f;
}

Figures Postgresql(const std::string& url, const store::TestRecord& record,
                   const std::vector<store::CycleReadings>& rows) {
  Figures f;
  std::string why;
  auto c = results::Open(url, why);
  if (c == nullptr) Fail(why);
  f.record = StoreTimes(*c, record, nullptr, kRecordRuns, "record-");
  f.readings = StoreTimes(*c, record, &rows, kReadingsRuns, "readings-");
  // COPY needs libpq's own calls, so it goes over a second connection. PQconnectdb hands back an
  // object for a failed connection too, so its status has to be asked for.
  PGconn* pg = PQconnectdb(url.c_str());
  if (PQstatus(pg) != CONNECTION_OK) Fail(PQerrorMessage(pg));
  // The expected status is passed in because a COPY that is ready for data answers PGRES_COPY_IN,
  // not PGRES_COMMAND_OK. The caller owns each result and must clear it.
  auto exec = [&](const std::string& sql, ExecStatusType want) {
    PGresult* r = PQexec(pg, sql.c_str());
    if (PQresultStatus(r) != want) Fail(sql + ": " + PQerrorMessage(pg));
    PQclear(r);
  };
  auto copy = [&](bool withReadings, int runs, const std::string& prefix) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
      store::TestRecord r = record;
      r.run = prefix + std::to_string(i);
      Tables t = AsCsv(r, withReadings ? &rows : nullptr, true);
      // The clock starts with the text ready and the connection open, and stops after COMMIT, so
      // the time includes the commit itself.
      auto start = Clock::now();
      exec("BEGIN", PGRES_COMMAND_OK);
      for (auto& [table, text] : t.csv) {
        exec("COPY " + table + " FROM STDIN (FORMAT csv)", PGRES_COPY_IN);
        // libpq takes the length as an int, so one table's text must stay below 2 GiB. The null
        // passed to PQputCopyEnd ends the copy normally; a message there would make the server
        // abandon it.
        if (PQputCopyData(pg, text.data(), static_cast<int>(text.size())) != 1 ||
            PQputCopyEnd(pg, nullptr) != 1)
          Fail(PQerrorMessage(pg));
        // The puts only report that data was queued; whether the server accepted the rows is known
        // from this result. The PQexec that follows discards whatever is left of the COPY.
        PGresult* done = PQgetResult(pg);
        if (PQresultStatus(done) != PGRES_COMMAND_OK) Fail(table + ": " + PQerrorMessage(pg));
        PQclear(done);
      }
      exec("COMMIT", PGRES_COMMAND_OK);
      times.push_back(Seconds(start));
    }
    return Median(times);
  };
  f.bulkRecord = copy(false, kRecordRuns, "copy-record-");
  f.bulkReadings = copy(true, kReadingsRuns, "copy-readings-");
  PQfinish(pg);
  return f;
}

void Say(const char* store, const char* bulk, const Figures& f) {
  std::printf("| %s: a run's record | %.2f ms | %s: %.2f ms |\n", store, f.record * 1e3, bulk,
              f.bulkRecord * 1e3);
  std::printf("| %s: the record and an hour of readings | %.1f ms | %s: %.1f ms |\n", store,
              f.readings * 1e3, bulk, f.bulkReadings * 1e3);
  if (f.toolAlone > 0)
    std::printf("| (sqlite3 started alone, `SELECT 1`) | | %.2f ms |\n", f.toolAlone * 1e3);
}

// `count` recordings of two cycles each, each a card of its own and a run of its own, from
// the first two cycles of `hour`.
std::vector<std::string> Recordings(const std::string& hour, const std::string& dir, int count) {
  std::ifstream in(hour);
  std::string header, line;
  std::getline(in, header);
  // A cycle is 48 channels in 2 byte orders, one row a reading, so 96 rows, and two cycles are
  // 192. A shorter recording simply gives fewer.
  std::vector<std::string> rows;
  while (rows.size() < 2 * 96 && std::getline(in, line)) rows.push_back(line);
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    std::string name = dir + "/card-" + std::to_string(i) + ".csv";
    std::ofstream out(name, std::ios::binary);
    out << header << "\n";
    // The generator's run, process 1 and no random part, given the card's number as its own.
    char run[16];
    // For card 255 this gives -1-0000ff, with its comma: ten characters, as many as the text it
    // replaces. Six digits keep that width up to card 16,777,215.
    std::snprintf(run, sizeof run, "-1-%06x,", i);
    for (std::string row : rows) {
      // Each row must contain this text, as replace throws when find comes back with nothing. The
      // row is a copy, so the next card starts from the unchanged one.
      row.replace(row.find("-1-000000,"), 10, run);
      // The label goes in front of the row's last character, which therefore stays last, as the
      // carriage return that getline leaves on a CRLF line has to. The row must not be empty, or
      // size() - 1 would wrap.
      row.insert(row.size() - 1, "SN-" + std::to_string(i));
      out << row << "\n";
    }
    files.push_back(name);
  }
  return files;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr,
                 "Usage: %s RECORDING_TOOL REPORT WORK_DIR CYCLES RECORDS [POSTGRESQL_URL]\n",
                 argv[0]);
    return 2;
  }
  std::string tool = argv[1], report = argv[2], dir = argv[3];
  long cycles = std::strtol(argv[4], nullptr, 10);
  int records = static_cast<int>(std::strtol(argv[5], nullptr, 10));
  std::string pg = argc == 7 ? argv[6] : "";
  std::string hour = dir + "/hour.csv";
  // With an older recording gone, what is read below can only come from the tool's run that
  // follows.
  std::remove(hour.c_str());
  Run({tool, std::to_string(cycles), hour});
  std::vector<store::TestRecord> read;
  std::vector<std::vector<store::CycleReadings>> rows;
  kestrawl::verdict::Limits limits;
  // Here -1 is the result that lets the program go on; any other ends it. The two lists run in
  // parallel, rows[0] holding the readings of read[0].
  if (results::ReadRuns(hour.c_str(), nullptr, limits, true, read, rows) != -1 || read.empty())
    Fail("cannot read " + hour);
  std::printf("A run of %ld cycles: %zu findings, %zu channel statistics, %zu rows of readings\n\n",
              cycles, read[0].findings.size(), read[0].channels.size(), rows[0].size());
  std::printf("| stored | the store | a plain bulk load of the same rows |\n|---|---|---|\n");
  Say("SQLite", "sqlite3 .import", Sqlite(dir, read[0], rows[0]));
  if (!pg.empty()) Say("PostgreSQL", "COPY", Postgresql(pg, read[0], rows[0]));

  std::vector<std::string> files = Recordings(hour, dir, records);
  std::vector<std::string> drawFiles = {report, "-o", dir + "/files.html"};
  // All the names go on one command line, so the system's limit on argument length bounds RECORDS.
  drawFiles.insert(drawFiles.end(), files.begin(), files.end());
  // The page has a database file of its own, apart from bench.db with its many copies of one run.
  std::vector<std::pair<std::string, std::string>> stores = {
      {"SQLite", "sqlite:" + dir + "/page.db"}};
  if (!pg.empty()) stores.push_back({"PostgreSQL", pg});
  std::printf("\n| %d records, a page of them | seconds |\n|---|---|\n", records);
  std::printf("| from their recordings | %.2f |\n", Run(drawFiles));
  for (auto& [name, url] : stores) {
    std::vector<std::string> import = {report, "--store", url};
    import.insert(import.end(), files.begin(), files.end());
    // The import has to come first, since the drawing after it reads the store that this fills.
    // Its time is printed separately and is not part of the page's.
    double imported = Run(import);
    double drawn = Run({report, "--from", url, "-o", dir + "/store.html"});
    std::printf("| from %s (their import beforehand: %.2f) | %.2f |\n", name.c_str(), imported,
                drawn);
  }
  // Only the cards' recordings are removed; the hour's recording, the databases, the CSV tables
  // and the pages stay in the work directory.
  for (const std::string& f : files) std::remove(f.c_str());
  return 0;
}
