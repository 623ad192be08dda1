#include "expect/expect.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "messages/escape.hpp"
#include "messages/exit_status.hpp"
#include "messages/messages.hpp"
#include "platform/files.hpp"

namespace expect {

namespace {

constexpr std::size_t kMostBytes = 64 * 1024;  // far more than 48 windows take
constexpr std::size_t kFields = 5;

bool Fail(Reader& r, const std::string& why) {
  r.error = "line " + std::to_string(r.line) + ": " + why;
  return false;
}

// A field as a spreadsheet or R saves it: bare, or in double quotes, where it may hold a
// comma (a decimal comma, as a spreadsheet set to such a language writes a number) and a
// quote written twice.
struct Field {
  std::string text;
  bool quoted = false;
};

// The fields of a line, the first kFields + 2 of them in `fields`; returns how many it has.
// A quote that does not close its field leaves the rest of the line in it.
std::size_t Split(std::string_view text, Field (&fields)[kFields + 2]) {
  std::size_t n = 0;
  for (std::size_t at = 0;;) {
    Field field;
    if (at < text.size() && text[at] == '"') {
      field.quoted = true;
      for (++at; at < text.size(); ++at) {
        if (text[at] != '"') {
          field.text += text[at];
        } else if (at + 1 < text.size() && text[at + 1] == '"') {
          field.text += '"';
          ++at;
        } else {
          ++at;
          break;
        }
      }
    }
    std::size_t comma = text.find(',', at);
    // What follows a closing quote before the comma is kept, so that it is refused.
    field.text += text.substr(at, comma == std::string_view::npos ? text.npos : comma - at);
    if (n < kFields + 2) fields[n] = std::move(field);
    ++n;
    if (comma == std::string_view::npos) return n;
    at = comma + 1;
  }
}

// The header, its fields bare or quoted; R's write.csv puts an unnamed column of row names
// first, which the lines' first fields then fill.
bool ReadHeader(Reader& r, std::string_view text) {
  Field fields[kFields + 2];
  std::size_t n = Split(text, fields);
  std::size_t first = n > 0 && fields[0].quoted && fields[0].text.empty() ? 1 : 0;
  std::string line;
  for (std::size_t i = first; i < n && i < kFields + 2; ++i)
    line += (i > first ? "," : "") + fields[i].text;
  std::string range = std::string(",") + kRangeColumn;
  bool rangeColumn = line.ends_with(range);
  if (rangeColumn) line.erase(line.size() - range.size());
  bool noiseColumn = line == std::string(kHeader) + "," + kNoiseColumn;
  if (n <= kFields + 1 && (line == kHeader || noiseColumn)) {
    r.rowNames = first == 1;
    r.noiseColumn = noiseColumn;
    r.rangeColumn = rangeColumn;
    return true;
  }
  return Fail(r, "the header is '" + escape::Text(std::string(text).c_str()) + "', not '" +
                     kHeader + "' (or '" + kHeader + "," + kNoiseColumn + "', either with '" +
                     range + "')");
}

// A range key, a to i, for the range column; empty for every range (-1).
bool RangeKey(std::string_view field, int& range) {
  range = -1;
  if (field.empty()) return true;
  if (field.size() != 1) return false;
  char key =
      field[0] >= 'A' && field[0] <= 'Z' ? static_cast<char>(field[0] - 'A' + 'a') : field[0];
  if (key < 'a' || key >= 'a' + kestrawl::kRangeCount) return false;
  range = key - 'a';
  return true;
}

// A whole number within its limits, or a decimal number of volts.
bool Whole(std::string_view field, int low, int high, int& value) {
  const char* end = field.data() + field.size();
  auto [at, fault] = std::from_chars(field.data(), end, value);
  return fault == std::errc{} && at == end && !field.empty() && value >= low && value <= high;
}
bool Volts(std::string_view field, double& value) {
  const char* end = field.data() + field.size();
  auto [at, fault] = std::from_chars(field.data(), end, value, std::chars_format::fixed);
  return fault == std::errc{} && at == end && !field.empty() && std::isfinite(value);
}
// Volts as a spreadsheet may write them: a quoted field may have a decimal comma.
bool Volts(const Field& field, double& value) {
  std::string text = field.text;
  if (field.quoted && text.find('.') == std::string::npos) {
    std::size_t comma = text.find(',');
    if (comma != std::string::npos && text.find(',', comma + 1) == std::string::npos)
      text[comma] = '.';
  }
  return Volts(std::string_view(text), value);
}

std::string Quoted(std::string_view field) {
  return "'" + escape::Text(std::string(field).c_str()) + "'";
}

bool ReadWindow(Reader& r, std::string_view text, kestrawl::verdict::Limits& limits) {
  Field all[kFields + 2];
  std::size_t n = Split(text, all), want = r.noiseColumn ? 4 : 3;
  // A row's name, first, where R wrote them.
  std::size_t skip = r.rowNames && n > 1 ? 1 : 0;
  n -= skip;
  std::string_view fields[kFields + 1];
  for (std::size_t i = 0; i < n && i < kFields + 1; ++i) fields[i] = all[i + skip].text;
  want += r.rangeColumn ? 1 : 0;
  int range = -1;
  if (r.rangeColumn && n == want) {
    if (!RangeKey(fields[n - 1], range))
      return Fail(r, "range " + Quoted(fields[n - 1]) + " is not a range key (a to i)");
    --n, --want;
  }
  if (n != want && !(r.noiseColumn && n == 3 && !r.rangeColumn))
    return Fail(r, std::to_string(n) + (n == 1 ? " field" : " fields") + ", not " +
                       std::to_string(want) + " (channel, min_volts, max_volts" +
                       (r.noiseColumn ? ", max_noise_counts" : "") + ")");
  int channel = 0, noise = limits.usualNoise;
  double low = 0, high = 0;
  if (!Whole(fields[0], 0, kestrawl::kChannels - 1, channel))
    return Fail(r, "channel " + Quoted(fields[0]) + " is not a channel number (0 to " +
                       std::to_string(kestrawl::kChannels - 1) + ")");
  if (!Volts(all[1 + skip], low))
    return Fail(r, "min_volts " + Quoted(fields[1]) + " is not a number of volts");
  if (!Volts(all[2 + skip], high))
    return Fail(r, "max_volts " + Quoted(fields[2]) + " is not a number of volts");
  if (low > high)
    return Fail(r, "the window of channel " + std::to_string(channel) + " ends (" +
                       std::string(fields[2]) + ") below where it begins (" +
                       std::string(fields[1]) + ")");
  if (n == 4 && !fields[3].empty() &&
      !Whole(fields[3], 0, kestrawl::verdict::kMostNoiseLimit, noise))
    return Fail(r, "max_noise_counts " + Quoted(fields[3]) + " is not a count (0 to " +
                       std::to_string(kestrawl::verdict::kMostNoiseLimit) + ")");
  int& given = r.lineOf[range + 1][channel];
  if (given != 0)
    return Fail(r, "channel " + std::to_string(channel) + " again" +
                       (range >= 0 ? " on range " + std::string(1, static_cast<char>('a' + range))
                                   : std::string()) +
                       ", already given on line " + std::to_string(given));
  given = r.line;
  ++r.channels;
  kestrawl::verdict::Window window{.set = true, .low = low, .high = high};
  if (range >= 0)
    limits.rangeWindows[range][channel] = window;
  else
    limits.windows[channel] = window;
  limits.noise[channel] = static_cast<std::uint16_t>(noise);
  return true;
}

// `why` is the program's own words, with what they quote of the file already escaped.
int Refuse(const char* path, const std::string& why) {
  messages::Error(
      "'%s' is not a list of windows: %s; give a header, then a line "
      "channel,min_volts,max_volts for each channel",
      escape::Text(path).c_str(), why.c_str());
  return 2;
}

int CannotRead(const char* path, int error) {
  messages::Error("cannot read the windows '%s': %s; check the name and that you may read it",
                  escape::Text(path).c_str(), std::strerror(error));
  return 1;
}

}  // namespace

bool Take(Reader& r, std::string_view text, kestrawl::verdict::Limits& limits) {
  ++r.line;
  if (r.line == 1 && text.starts_with("\xEF\xBB\xBF"))
    text.remove_prefix(3);  // a spreadsheet's mark
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  if (text.find('\0') != std::string_view::npos) return Fail(r, "a NUL byte");
  if (r.line == 1) return ReadHeader(r, text);
  // Blank lines may end the file, as a spreadsheet or an editor leaves them; not part it.
  if (text.empty()) {
    if (r.blankLine == 0) r.blankLine = r.line;
    return true;
  }
  if (r.blankLine != 0) {
    r.line = r.blankLine;
    return Fail(r, "a blank line among the windows");
  }
  return ReadWindow(r, text, limits);
}

bool Finish(Reader& r) {
  if (r.line == 0) {
    r.error = "the file is empty";
    return false;
  }
  if (r.channels == 0) return Fail(r, "no window after the header");
  return true;
}

int Load(const char* path, kestrawl::verdict::Limits& limits) {
  int fd = files::Open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CannotRead(path, errno);
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = files::Read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int error = errno;
      files::Close(fd);
      return CannotRead(path, error);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMostBytes) {
      files::Close(fd);
      return Refuse(path, "longer than " + std::to_string(kMostBytes / 1024) +
                              " KB, far more than " + std::to_string(kestrawl::kChannels) +
                              " windows take");
    }
  }
  files::Close(fd);
  Reader reader;
  kestrawl::verdict::Limits read = limits;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    if (!Take(reader, rest.substr(0, end), read)) return Refuse(path, reader.error);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  }
  if (!Finish(reader)) return Refuse(path, reader.error);
  std::uint64_t digest = 0xCBF29CE484222325u;
  for (unsigned char byte : text) digest = (digest ^ byte) * 0x100000001B3u;
  std::snprintf(read.windowsFile, sizeof read.windowsFile, "%s", path);
  read.windowsDigest = digest;
  limits = read;
  return exit_status::kRun;
}

}  // namespace expect
