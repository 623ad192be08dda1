#include "bench/recorded.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench {

namespace {

constexpr int kFirstDataRow = 2;
constexpr int kRightColumn = 39;
constexpr std::size_t kFields = 12;

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  return fields;
}

}  // namespace

int ScreenRowOf(int channel) {
  return channel + kFirstDataRow;
}
int ScreenColumnOf(bool manual) {
  return manual ? kRightColumn : 0;
}

std::vector<RecordedRow> ReadRecording(const std::string& path) {
  std::vector<RecordedRow> rows;
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return rows;  // the header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f = Split(line);
    if (f.size() != kFields) continue;
    RecordedRow row;
    row.ms = std::strtod(f[0].c_str(), nullptr) * 1000.0;
    row.cycle = std::atoi(f[1].c_str());
    row.manual = f[4] == "manual";
    row.channel = std::atoi(f[5].c_str());
    std::string channel = f[5].size() < 2 ? "0" + f[5] : f[5];
    row.text = channel + " " + f[6] + " " + f[7] + " " + f[8] + " " + f[9];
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

}  // namespace bench
