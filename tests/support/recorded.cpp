#include "tests/support/recorded.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace support {

namespace {

std::vector<std::string> Split(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  return fields;
}

// A byte or a word as the screen shows it: hexadecimal digits, without the 0x the file
// may give them.
std::string Hex(const std::string& field) {
  return field.rfind("0x", 0) == 0 ? field.substr(2) : field;
}

// The columns by their names, so that the order and the extra columns of the file's
// format do not matter; -1 for one it lacks.
struct Columns {
  int seconds = -1, cycle = -1, table = -1, channel = -1, first = -1, second = -1, word = -1,
      reading = -1;
  explicit Columns(const std::vector<std::string>& header) {
    for (int i = 0; i < static_cast<int>(header.size()); ++i) {
      const std::string& name = header[static_cast<std::size_t>(i)];
      if (name == "seconds") seconds = i;
      if (name == "cycle" || name == "scan_cycle") cycle = i;
      if (name == "table" || name == "byte_order") table = i;
      if (name == "channel") channel = i;
      if (name == "byte_0") first = i;
      if (name == "byte_1") second = i;
      if (name == "word") word = i;
      if (name == "reading_hex") reading = i;
    }
  }
  bool Complete() const {
    return std::min({seconds, cycle, table, channel, first, second, word, reading}) >= 0;
  }
  int Last() const {
    return std::max({seconds, cycle, table, channel, first, second, word, reading});
  }
};

}  // namespace

std::vector<RecordedRow> ReadRecording(const std::string& path) {
  std::vector<RecordedRow> rows;
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return rows;
  Columns c(Split(line));
  if (!c.Complete()) return rows;
  while (std::getline(in, line)) {
    std::vector<std::string> f = Split(line);
    if (static_cast<int>(f.size()) <= c.Last()) continue;
    auto at = [&f](int i) -> const std::string& { return f[static_cast<std::size_t>(i)]; };
    RecordedRow row;
    row.ms = std::strtod(at(c.seconds).c_str(), nullptr) * 1000.0;
    row.cycle = std::atoi(at(c.cycle).c_str());
    row.manual = at(c.table) == "manual";
    row.channel = std::atoi(at(c.channel).c_str());
    std::string channel = at(c.channel).size() < 2 ? "0" + at(c.channel) : at(c.channel);
    row.text = channel + " " + Hex(at(c.first)) + " " + Hex(at(c.second)) + " " + Hex(at(c.word)) +
               " " + Hex(at(c.reading));
    rows.push_back(row);
  }
  return rows;
}

std::size_t CountRecordedRows(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::size_t lines = 0;
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) lines += buffer[i] == '\n';
    if (!in) break;
  }
  return lines > 0 ? lines - 1 : 0;
}

double ShownAt(const RowHistory& history, const std::vector<const RecordedRow*>& byCycle,
               std::size_t cycle, double readMs, double offset) {
  double best = -1;
  for (std::size_t i = 0; i < history.size(); ++i) {
    double from = std::max(history[i].first, readMs);
    double to = i + 1 < history.size() ? history[i + 1].first : 1e300;
    for (std::size_t m = cycle; m < byCycle.size() && from < to; ++m) {
      if (byCycle[m] == nullptr || byCycle[m]->text != history[i].second) continue;
      double at = std::max(from, offset + byCycle[m]->ms);
      if (at < to && (best < 0 || at < best)) best = at;
    }
    if (best >= 0) return best;
  }
  return best;
}

}  // namespace support
