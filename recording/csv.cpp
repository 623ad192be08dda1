#include "recording/csv.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "card/card.hpp"
#include "console/cp437.hpp"
#include "messages/escape.hpp"
#include "messages/words.hpp"
#include "recording/calendar.hpp"
#include "recording/run_checks.hpp"
#include "recording/time_forms.hpp"

namespace csv {

namespace {

// Room for the longest field a tool writes back: pandas' time of day, 32 characters.
constexpr std::size_t kFieldSize = 40;
static_assert(kTimeSize <= kFieldSize);  // a time of day is a field of its own
constexpr int kMostFields = 17;
// A field's room: a label's, the longest; every other field is held to kFieldSize.
constexpr std::size_t kFieldRoom = kestrawl::kLabelSize;

// What a column holds; the two versions hold the same readings under their own names.
enum class Kind {
  kTime,
  kRun,
  kSeconds,
  kCycle,
  kRange,
  kRangeName,
  kOrder,
  kChannel,
  kFirst,
  kSecond,
  kWord,
  kReadingHex,
  kReading,
  kBase,
  kVolts,
  kClipped,
  kLabel,
};

struct Column {
  const char* name;
  Kind kind;
};

// No name is an SQL keyword, so that a database's query names a column as it stands.
constexpr Column kCurrent[] = {
    {"time_utc", Kind::kTime},    {"run_id", Kind::kRun},       {"seconds", Kind::kSeconds},
    {"scan_cycle", Kind::kCycle}, {"range_code", Kind::kRange}, {"range_name", Kind::kRangeName},
    {"byte_order", Kind::kOrder}, {"channel", Kind::kChannel},  {"byte_0", Kind::kFirst},
    {"byte_1", Kind::kSecond},    {"word", Kind::kWord},        {"reading_hex", Kind::kReadingHex},
    {"reading", Kind::kReading},  {"base", Kind::kBase},        {"volts", Kind::kVolts},
    {"clipped", Kind::kClipped},  {"card_label", Kind::kLabel},
};
// The format before the label: the same columns, without the last.
constexpr int kUnlabelledCount = sizeof kCurrent / sizeof kCurrent[0] - 1;
constexpr Column kOlder[] = {
    {"seconds", Kind::kSeconds},        {"cycle", Kind::kCycle},     {"range", Kind::kRange},
    {"range_name", Kind::kRangeName},   {"table", Kind::kOrder},     {"channel", Kind::kChannel},
    {"byte_0", Kind::kFirst},           {"byte_1", Kind::kSecond},   {"word", Kind::kWord},
    {"reading_hex", Kind::kReadingHex}, {"reading", Kind::kReading}, {"base", Kind::kBase},
};
constexpr const char* kCurrentHeader =
    "time_utc,run_id,seconds,scan_cycle,range_code,range_name,byte_order,channel,byte_0,"
    "byte_1,word,reading_hex,reading,base,volts,clipped,card_label\r\n";
constexpr const char* kUnlabelledHeader =
    "time_utc,run_id,seconds,scan_cycle,range_code,range_name,byte_order,channel,byte_0,"
    "byte_1,word,reading_hex,reading,base,volts,clipped\r\n";
constexpr const char* kOlderHeader =
    "seconds,cycle,range,range_name,table,channel,byte_0,byte_1,word,reading_hex,reading,"
    "base\r\n";

struct Layout {
  const Column* columns;
  int count;
  const char* header;
  bool prefixed;  // hexadecimal fields begin with 0x
};

constexpr Layout kLayouts[] = {
    {nullptr, 0, "", false},
    {kOlder, sizeof kOlder / sizeof kOlder[0], kOlderHeader, false},
    {kCurrent, kUnlabelledCount, kUnlabelledHeader, true},
    {kCurrent, sizeof kCurrent / sizeof kCurrent[0], kCurrentHeader, true},
};
static_assert(sizeof kCurrent / sizeof kCurrent[0] <= kMostFields);

// Whether a header is its columns' names, comma after comma, and CR LF: the header is
// spelt out whole so that it can be compared as it stands, and checked here against them.
constexpr bool Spells(const Layout& layout) {
  const char* at = layout.header;
  for (int i = 0; i < layout.count; ++i) {
    for (const char* c = layout.columns[i].name; *c; ++c)
      if (*at++ != *c) return false;
    if (*at++ != (i + 1 < layout.count ? ',' : '\r')) return false;
  }
  return at[0] == '\n' && at[1] == '\0';
}
static_assert(Spells(kLayouts[1]) && Spells(kLayouts[2]) && Spells(kLayouts[3]));

const Layout& LayoutOf(Version version) {
  return kLayouts[static_cast<int>(version)];
}

}  // namespace

// The card's names are in the PC's code page.
void RangeName(std::uint8_t code, char name[kNameSize]) {
  const char* cp437 = kestrawl::RangeName(code);
  std::size_t used = 0;
  for (const char* c = cp437 ? cp437 : ""; *c && used + 4 < kNameSize; ++c) {
    char32_t u = cp437::ToUnicode(static_cast<unsigned char>(*c));
    if (u < 0x80) {
      name[used++] = static_cast<char>(u);
    } else if (u < 0x800) {
      name[used++] = static_cast<char>(0xC0 | u >> 6);
      name[used++] = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      name[used++] = static_cast<char>(0xE0 | u >> 12);
      name[used++] = static_cast<char>(0x80 | (u >> 6 & 0x3F));
      name[used++] = static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  name[used] = '\0';
}

namespace {

// The input voltage a reading stands for on its range, in hundred-thousandths of a volt
// rounded as the row writes it (to the nearest, a tie to the even one). Every range's ends
// are whole eighths of a volt, so a reading's volts are a whole number of 2^-15 V, and the
// rounding is made on that number in integers, without the formatter.
constexpr std::int64_t kVoltSteps = 32768;   // 2^-15 V
constexpr std::int64_t kVoltsUnit = 100000;  // the five decimals written

struct VoltsScale {
  std::int64_t low[kestrawl::kRangeCount];   // the range's low end, in 2^-15 V
  std::int64_t step[kestrawl::kRangeCount];  // its span over the 4096 steps, in 2^-15 V
};

VoltsScale MakeVoltsScale() {
  VoltsScale scale{};
  for (std::uint8_t code = 0; code < kestrawl::kRangeCount; ++code) {
    const kestrawl::RangeSpan& span = *kestrawl::SpanOf(code);
    scale.low[code] = static_cast<std::int64_t>(span.low * kVoltSteps);
    scale.step[code] =
        static_cast<std::int64_t>((span.high - span.low) * kVoltSteps) / (kestrawl::kFullScale + 1);
  }
  return scale;
}

// Made at its first use, as a row may be written before this file's statics are made.
const VoltsScale& Scale() {
  static const VoltsScale scale = MakeVoltsScale();
  return scale;
}

std::int64_t VoltsE5(std::uint8_t range, std::uint16_t reading) {
  if (range >= kestrawl::kRangeCount) return 0;
  const VoltsScale& scale = Scale();
  std::int64_t steps = scale.low[range] + scale.step[range] * reading;
  std::int64_t size = steps < 0 ? -steps : steps;
  std::int64_t units = size * kVoltsUnit / kVoltSteps;
  std::int64_t rest = size * kVoltsUnit % kVoltSteps;
  if (rest > kVoltSteps / 2 || (rest == kVoltSteps / 2 && units % 2 == 1)) ++units;
  return steps < 0 ? -units : units;
}

// The volts as the row writes them, five decimals: -1.25000; returns the length.
std::size_t VoltsText(std::uint8_t range, std::uint16_t reading, char text[kFieldSize]) {
  std::int64_t e5 = VoltsE5(range, reading);
  char* at = text;
  if (e5 < 0) *at++ = '-';
  auto units = static_cast<std::uint64_t>(e5 < 0 ? -e5 : e5);
  char reversed[24];
  int n = 0;
  for (int d = 0; d < 5; ++d, units /= 10) reversed[n++] = static_cast<char>('0' + units % 10);
  reversed[n++] = '.';
  do {
    reversed[n++] = static_cast<char>('0' + units % 10);
    units /= 10;
  } while (units > 0);
  while (n > 0) *at++ = reversed[--n];
  *at = '\0';
  return static_cast<std::size_t>(at - text);
}

bool Clipped(std::uint16_t reading) {
  return reading == 0 || reading == kestrawl::kFullScale;
}

// --- writing ----------------------------------------------------------------------------

// A row is made without the formatter, which would cost more than all the rest of the
// recording's work, 96 times a cycle; what does not fit the line is left out.
struct Text {
  char* at;
  char* end;
};

void PutChar(Text& out, char c) {
  if (out.at < out.end) *out.at++ = c;
}

void Put(Text& out, const char* text, char after) {
  while (*text) PutChar(out, *text++);
  PutChar(out, after);
}

// `value` in decimal, in at least `digits` digits, and `after` it.
void PutDecimal(Text& out, std::uint64_t value, int digits, char after) {
  char reversed[24];
  int n = 0;
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 || n < digits);
  while (n > 0) PutChar(out, reversed[--n]);
  PutChar(out, after);
}

// `value` in `digits` hexadecimal digits after 0x, and a comma.
void PutHex(Text& out, unsigned value, int digits) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  PutChar(out, '0');
  PutChar(out, 'x');
  for (int i = digits - 1; i >= 0; --i) PutChar(out, kHexDigits[value >> (4 * i) & 0xF]);
  PutChar(out, ',');
}

}  // namespace

// 2026-12-24T20:51:03.512Z
void TimeText(std::uint64_t millis, char text[kTimeSize]) {
  calendar::Date d = calendar::DateOf(millis / calendar::kDayMillis);
  auto ms = static_cast<unsigned>(millis % calendar::kDayMillis);
  Text out{text, text + kTimeSize - 1};
  PutDecimal(out, d.year, 4, '-');
  PutDecimal(out, d.month, 2, '-');
  PutDecimal(out, d.day, 2, 'T');
  PutDecimal(out, ms / 3600000, 2, ':');
  PutDecimal(out, ms / 60000 % 60, 2, ':');
  PutDecimal(out, ms / 1000 % 60, 2, '.');
  PutDecimal(out, ms % 1000, 3, 'Z');
  *out.at = '\0';
}

namespace {

// --- reading ----------------------------------------------------------------------------

struct Fields {
  char text[kMostFields][kFieldRoom];
  int count = 0;
};

bool Fault(Reader& reader, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool Fault(Reader& reader, const char* format, ...) {
  int used = std::snprintf(reader.error, kErrorSize, "line %d: ", reader.line);
  va_list args;
  va_start(args, format);
  std::vsnprintf(reader.error + used, kErrorSize - static_cast<std::size_t>(used), format, args);
  va_end(args);
  return false;
}

// Splits a line into fields as RFC 4180 has them: commas between, a field in double quotes
// may hold commas and doubled quotes.
bool Split(Reader& reader, const char* text, std::size_t length, int most, Fields& fields) {
  std::size_t i = 0;
  for (;;) {
    if (fields.count == most) return Fault(reader, "more than %d fields", most);
    char* out = fields.text[fields.count++];
    std::size_t used = 0;
    bool quoted = i < length && text[i] == '"';
    if (quoted) ++i;
    for (; i < length; ++i) {
      char c = text[i];
      if (quoted && c == '"') {
        if (i + 1 < length && text[i + 1] == '"') {
          ++i;
        } else {
          quoted = false;
          continue;
        }
      } else if (!quoted && c == ',') {
        break;
      } else if (!quoted && c == '"') {
        return Fault(reader, "a quote inside field %d", fields.count);
      }
      if (used + 1 >= kFieldRoom) return Fault(reader, "field %d is too long", fields.count);
      out[used++] = c;
    }
    out[used] = '\0';
    if (quoted) return Fault(reader, "field %d has no closing quote", fields.count);
    if (i >= length) return true;
    ++i;  // the comma
  }
}

// A whole field as a number in `radix`, from 1 to `digits` digits (at most 18, which no
// value overflows), no sign or space.
bool Number(const char* text, int radix, int digits, std::uint64_t& value) {
  int n = 0;
  value = 0;
  for (; text[n]; ++n) {
    char c = text[n];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : radix;
    if (digit >= radix || n == digits) return false;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
  }
  return n > 0;
}

// Seconds with up to three decimals, as milliseconds; at most ten digits of whole seconds,
// three centuries, more than any run lasts.
bool Seconds(const char* text, std::uint64_t& millis) {
  char whole[kFieldSize];
  const char* dot = std::strchr(text, '.');
  std::size_t length = dot ? static_cast<std::size_t>(dot - text) : std::strlen(text);
  std::memcpy(whole, text, length);
  whole[length] = '\0';
  std::uint64_t seconds = 0, fraction = 0, rest = 0;
  if (!Number(whole, 10, 10, seconds)) return false;
  int decimals = dot ? static_cast<int>(std::strlen(dot + 1)) : 0;
  // A spreadsheet may write a float's every digit (2.1090000000000000001, 2.1089999999999999):
  // the nearest millisecond, where the digits past it are a float's error (00... or 99...),
  // not a finer time than the row's.
  char kept[4] = "";
  if (dot) std::memcpy(kept, dot + 1, decimals < 3 ? decimals : 3);
  bool error =
      decimals > 4 && (std::strncmp(dot + 4, "00", 2) == 0 || std::strncmp(dot + 4, "99", 2) == 0);
  if (dot && (!Number(kept, 10, 3, fraction) ||
              (decimals > 3 && (!error || !Number(dot + 4, 10, 18, rest)))))
    return false;
  for (int d = decimals; d < 3; ++d) fraction *= 10;
  millis = seconds * 1000 + fraction + (decimals > 3 && dot[4] >= '5' ? 1 : 0);
  return true;
}

constexpr std::size_t kTimeLength = 24;  // 2026-12-24T20:51:03.512Z

// The date of a time of day as the row writes it (its first 11 characters), as the
// milliseconds from 1970 to its midnight.
bool DateAt(const char* text, std::uint64_t& millis) {
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T') return false;
  calendar::Date d{};
  if (!time_forms::Digits(text, 4, 1970, 9999, d.year) ||
      !time_forms::Digits(text + 5, 2, 1, 12, d.month) ||
      !time_forms::Digits(text + 8, 2, 1, calendar::DaysInMonth(d.year, d.month), d.day))
    return false;
  millis = calendar::DaysOf(d) * calendar::kDayMillis;
  return true;
}

// The rest of it, from its hour on, as the milliseconds since midnight.
bool ClockAt(const char* text, std::uint64_t& millis) {
  if (text[13] != ':' || text[16] != ':' || text[19] != '.' || text[23] != 'Z') return false;
  unsigned hour = 0, minute = 0, second = 0, ms = 0;
  if (!time_forms::Digits(text + 11, 2, 0, 23, hour) ||
      !time_forms::Digits(text + 14, 2, 0, 59, minute) ||
      !time_forms::Digits(text + 17, 2, 0, 59, second) ||
      !time_forms::Digits(text + 20, 3, 0, 999, ms))
    return false;
  millis = ((hour * 60 + minute) * 60 + second) * 1000ull + ms;
  return true;
}

// A run's identifier as RunId writes it: 20261224T205103Z-12345-3fa91c, or without its
// random part, as runs before it had it: 20261224T205103Z-12345.
bool RunText(const char* text) {
  std::size_t length = std::strlen(text);
  if (length < 18 || length >= kRunSize || text[8] != 'T' || text[15] != 'Z' || text[16] != '-')
    return false;
  const char* dash = std::strchr(text + 17, '-');
  std::size_t digits = dash != nullptr ? static_cast<std::size_t>(dash - text) : length;
  if (digits == 17) return false;
  for (std::size_t i = 0; i < digits; ++i)
    if ((i != 8 && i != 15 && i != 16) && (text[i] < '0' || text[i] > '9')) return false;
  if (dash == nullptr) return true;
  if (digits + 1 == length) return false;
  for (std::size_t i = digits + 1; i < length; ++i)
    if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f'))) return false;
  return true;
}

// A decimal number with a sign and up to nine decimals, as a spreadsheet may shorten the
// row's own, in billionths (of a volt).
bool Decimal(const char* text, std::int64_t& billionths) {
  const char* at = text;
  bool negative = *at == '-';
  if (negative) ++at;
  std::uint64_t whole = 0, fraction = 0;
  const char* dot = std::strchr(at, '.');
  char part[kFieldSize];
  std::size_t length = dot ? static_cast<std::size_t>(dot - at) : std::strlen(at);
  std::memcpy(part, at, length);
  part[length] = '\0';
  if (!Number(part, 10, 3, whole)) return false;
  // A spreadsheet may write a float's every digit (3.7573199999999999999): nine are kept.
  if (dot) {
    char kept[10] = "";
    std::size_t decimals = std::strlen(dot + 1);
    std::memcpy(kept, dot + 1, decimals < 9 ? decimals : 9);
    for (const char* c = dot + 1; *c; ++c)
      if (*c < '0' || *c > '9') return false;
    if (!Number(kept, 10, 9, fraction)) return false;
    for (std::size_t d = std::strlen(kept); d < 9; ++d) fraction *= 10;
  }
  auto value = static_cast<std::int64_t>(whole * 1000000000 + fraction);
  billionths = negative ? -value : value;
  return true;
}

// The field is the file's text: shown escaped and shortened, as any text from outside is.
bool BadField(Reader& reader, const Layout& layout, int field, const char* text, const char* what) {
  return Fault(reader, "field %d (%s) \"%s\": %s", field + 1, layout.columns[field].name,
               escape::Text(text).c_str(), what);
}

// A hexadecimal field: with 0x in the format written now, bare in the older one.
bool Hex(const Layout& layout, const char* text, int digits, std::uint64_t& value) {
  if (layout.prefixed) {
    if (text[0] != '0' || text[1] != 'x') return false;
    text += 2;
  }
  return Number(text, 16, digits, value);
}

// A numeric field's limits, and the words that name them in a fault, from the same constants.
struct Limited {
  std::uint64_t low, high;
  command_line::Words why;
};
constexpr Limited Within(const char* what, std::uint64_t low, std::uint64_t high, int radix) {
  return {low, high, command_line::Words{}.Put(what).Put(", ").Span(low, high, radix)};
}
constexpr Limited kCycleField = Within("not a cycle number", 1, 0xFFFFFFFF, 10);
constexpr Limited kRangeField = Within("not a range code", 0, kestrawl::kRangeCount - 1, 10);
constexpr Limited kChannelField = Within("not a channel", 0, kChannels - 1, 10);
constexpr Limited kBaseField =
    Within("not a base address", kestrawl::kLowestBase, kestrawl::kHighestBase, 16);
// "not a byte order, high-first or manual"
constexpr command_line::Words kOrderWhy = command_line::Words{}
                                              .Put("not a byte order, ")
                                              .Put(kestrawl::kByteOrderNames[0].name)
                                              .Put(" or ")
                                              .Put(kestrawl::kByteOrderNames[1].name);
// "not a card's label: printable UTF-8 of at most 64 characters"
constexpr command_line::Words kLabelWhy =
    command_line::Words{}
        .Put("not a card's label: printable UTF-8 of at most ")
        .Decimal(kestrawl::kMostLabel)
        .Put(" characters");

// One field into the row; the reason it is not one, in `why`, otherwise.
bool Field(const Layout& layout, Kind kind, const char* text, Row& row, const char*& why) {
  std::uint64_t v = 0;
  auto within = [&](bool read, std::uint64_t low, std::uint64_t high, const char* what) {
    why = what;
    return read && v >= low && v <= high;
  };
  auto limited = [&](bool read, const Limited& field) {
    return within(read, field.low, field.high, field.why.text);
  };
  switch (kind) {
    case Kind::kTime:
      why = "not a UTC time as 2026-12-24T20:51:03.512Z";
      return time_forms::Read(text, row.time);
    case Kind::kRun:
      why = "not a run's identifier, as 20261224T205103Z-12345";
      if (!RunText(text)) return false;
      std::memcpy(row.run, text, std::strlen(text) + 1);
      return true;
    case Kind::kSeconds:
      why = "not seconds, up to ten digits and three decimals";
      return Seconds(text, row.millis);
    case Kind::kCycle:
      if (!limited(Number(text, 10, 10, v), kCycleField)) return false;
      row.cycle = static_cast<std::uint32_t>(v);
      return true;
    case Kind::kRange:
      if (!limited(Number(text, 10, 1, v), kRangeField)) return false;
      row.reading.range = static_cast<std::uint8_t>(v);
      return true;
    case Kind::kOrder:
      why = kOrderWhy.text;
      for (const kestrawl::ByteOrderName& order : kestrawl::kByteOrderNames)
        if (std::strcmp(text, order.name) == 0) {
          row.reading.order = order.order;
          return true;
        }
      return false;
    case Kind::kChannel:
      if (!limited(Number(text, 10, 2, v), kChannelField)) return false;
      row.reading.channel = static_cast<std::uint8_t>(v);
      return true;
    case Kind::kFirst:
    case Kind::kSecond:
      if (!within(Hex(layout, text, 2, v), 0, 0xFF, "not a byte in hex")) return false;
      (kind == Kind::kFirst ? row.reading.first : row.reading.second) =
          static_cast<std::uint8_t>(v);
      return true;
    case Kind::kWord:
      if (!within(Hex(layout, text, 4, v), 0, 0xFFFF, "not a word in hex")) return false;
      row.reading.word = static_cast<std::uint16_t>(v);
      return true;
    case Kind::kReadingHex:
      if (!within(Hex(layout, text, 4, v), 0, kestrawl::kFullScale, "not a 12-bit reading in hex"))
        return false;
      row.reading.reading = static_cast<std::uint16_t>(v);
      return true;
    case Kind::kBase:
      if (!limited(Hex(layout, text, 4, v), kBaseField)) return false;
      row.reading.base = static_cast<std::uint16_t>(v);
      return true;
    case Kind::kLabel:
      why = kLabelWhy.text;
      if (text[0] == '\0') return true;  // no label given
      if (escape::RefuseLabel(text) != nullptr) return false;
      std::memcpy(row.label, text, std::strlen(text) + 1);
      return true;
    case Kind::kRangeName:
    case Kind::kReading:
    case Kind::kVolts:
    case Kind::kClipped:
      return true;  // each follows from others, and is compared with them once all are read
  }
  return false;
}

// A column that follows from others agrees with them.
bool Agrees(Kind kind, const char* text, const Row& row, const char*& why) {
  char expected[kFieldSize];
  std::uint64_t v = 0;
  std::int64_t volts = 0, exact = 0;
  switch (kind) {
    case Kind::kRangeName:
      why = "not the name of the row's range code";
      RangeName(row.reading.range, expected);
      return std::strcmp(text, expected) == 0;
    case Kind::kWord:
      why = "not the two bytes in the row's byte order";
      return row.reading.word ==
             kestrawl::Word(row.reading.first, row.reading.second, row.reading.order);
    case Kind::kReadingHex:
      why = "not the word's upper 12 bits";
      return row.reading.reading == kestrawl::ReadingOf(row.reading.word);
    case Kind::kReading:
      why = "not the reading in hex, in decimal";
      return Number(text, 10, 4, v) && v == row.reading.reading;
    case Kind::kVolts:
      why = "not the volts of the reading on its range";
      // Half the last decimal the row writes, which a spreadsheet may round to, and a little.
      exact = VoltsE5(row.reading.range, row.reading.reading) * 10000;
      return Decimal(text, volts) && volts - exact < 6000 && exact - volts < 6000;
    case Kind::kClipped:
      why = "not 1 for a reading of 000 or FFF and 0 otherwise";
      return std::strcmp(text, Clipped(row.reading.reading) ? "1" : "0") == 0;
    default:
      return true;
  }
}

bool ReadFields(Reader& reader, const Layout& layout, const Fields& f, Row& row) {
  const char* why = "";
  for (int i = 0; i < layout.count; ++i)
    if (layout.columns[i].kind != Kind::kLabel && std::strlen(f.text[i]) >= kFieldSize)
      return Fault(reader, "field %d is too long", i + 1);
  for (int i = 0; i < layout.count; ++i)
    if (!Field(layout, layout.columns[i].kind, f.text[i], row, why))
      return BadField(reader, layout, i, f.text[i], why);
  for (int i = 0; i < layout.count; ++i)
    if (!Agrees(layout.columns[i].kind, f.text[i], row, why))
      return BadField(reader, layout, i, f.text[i], why);
  return true;
}

// --- a row as the writer writes it -----------------------------------------------------------

// Almost every row read is one the writer wrote: each field in its one form, every check
// made on the row's text as it stands, nothing copied but the run. Whatever is not so (a
// quote, a field in another form a spreadsheet writes, a fault) is read again field by
// field above, which says what is wrong with it in the same words as ever.

// Each byte's value as a hexadecimal digit, or 16 for one that is not.
struct HexDigits {
  unsigned char value[256];
};
constexpr HexDigits MakeHexDigits() {
  HexDigits digits{};
  for (int c = 0; c < 256; ++c)
    digits.value[c] = static_cast<unsigned char>(c >= '0' && c <= '9'   ? c - '0'
                                                 : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                        : 16);
  return digits;
}
constexpr HexDigits kHexValues = MakeHexDigits();

// The range names in UTF-8, as a row writes them.
struct Names {
  char text[kestrawl::kRangeCount][kNameSize];
  std::size_t length[kestrawl::kRangeCount];
};
const Names& RangeNames() {
  static const Names names = [] {
    Names made{};
    for (std::uint8_t code = 0; code < kestrawl::kRangeCount; ++code) {
      RangeName(code, made.text[code]);
      made.length[code] = std::strlen(made.text[code]);
    }
    return made;
  }();
  return names;
}

// The steps below run for every row and are made part of it (always_inline), whatever the
// compiler's own measure of their size.

// The row's text not yet read; each step reads a field and the comma after it.
struct Cursor {
  const char* at;
  const char* end;
};

[[gnu::always_inline]] inline bool Comma(Cursor& c) {
  if (c.at == c.end || *c.at != ',') return false;
  ++c.at;
  return true;
}

// Exactly `text` (of `length` bytes, a short name), then a comma.
[[gnu::always_inline]] inline bool Word(Cursor& c, const char* text, std::size_t length) {
  if (static_cast<std::size_t>(c.end - c.at) <= length) return false;
  unsigned differ = 0;
  for (std::size_t i = 0; i < length; ++i) differ |= static_cast<unsigned char>(c.at[i] ^ text[i]);
  if (differ != 0) return false;
  c.at += length;
  return Comma(c);
}

// 1 to `most` decimal digits, then a comma.
[[gnu::always_inline]] inline bool DecimalField(Cursor& c, int most, std::uint64_t& value) {
  value = 0;
  int n = 0;
  for (; c.at < c.end; ++c.at, ++n) {
    auto digit = static_cast<unsigned>(static_cast<unsigned char>(*c.at) - '0');
    if (digit > 9) break;
    if (n == most) return false;
    value = value * 10 + digit;
  }
  return n > 0 && Comma(c);
}

// The value of `kCount` digits at `at` in `kRadix`, each digit's value or'd into `bad`,
// which stays below the radix only when all were digits. Spelt out digit by digit, as a
// loop of so few turns costs more in its counting than in its digits.
template <int kRadix>
[[gnu::always_inline]] inline unsigned DigitOf(char c, unsigned& bad) {
  unsigned d = kRadix == 16 ? kHexValues.value[static_cast<unsigned char>(c)]
                            : static_cast<unsigned>(static_cast<unsigned char>(c) - '0');
  bad |= d > kRadix - 1 ? kRadix : 0;
  return d;
}

template <int kRadix, int kCount>
[[gnu::always_inline]] inline unsigned DigitsOf(const char* at, unsigned& bad) {
  if constexpr (kCount == 1)
    return DigitOf<kRadix>(at[0], bad);
  else
    return DigitsOf<kRadix, kCount - 1>(at, bad) * kRadix + DigitOf<kRadix>(at[kCount - 1], bad);
}

// 0x and exactly `kDigits` hexadecimal digits, as the writer writes them, then a comma.
template <int kDigits>
[[gnu::always_inline]] inline bool HexField(Cursor& c, std::uint64_t& value) {
  if (c.end - c.at < kDigits + 3 || c.at[0] != '0' || c.at[1] != 'x' || c.at[kDigits + 2] != ',')
    return false;
  unsigned bad = 0;
  value = DigitsOf<16, kDigits>(c.at + 2, bad);
  c.at += kDigits + 3;
  return bad == 0;
}

// `kCount` decimal digits at `at`, or false.
template <int kCount>
[[gnu::always_inline]] inline bool DigitsAt(const char* at, unsigned& value) {
  unsigned bad = 0;
  value = DigitsOf<10, kCount>(at, bad);
  return bad == 0;
}

constexpr std::size_t kMinuteLength = 17;  // 2026-12-24T20:51:

// The time of day; its date, hour and minute are read again only when they are not the
// last row's.
[[gnu::always_inline]] inline bool QuickTime(Reader& reader, Cursor& c, Row& row) {
  if (c.end - c.at <= static_cast<std::ptrdiff_t>(kTimeLength) || c.at[kTimeLength] != ',')
    return false;
  if (std::memcmp(c.at, reader.minute, kMinuteLength) != 0) {
    std::uint64_t day = 0, clock = 0;
    if (!DateAt(c.at, day) || !ClockAt(c.at, clock)) return false;
    std::memcpy(reader.minute, c.at, kMinuteLength);
    reader.minuteMillis = day + clock / 60000 * 60000;
  }
  const char* at = c.at + kMinuteLength;  // 03.512Z
  unsigned second = 0, ms = 0;
  if (!DigitsAt<2>(at, second) || second > 59 || at[2] != '.' || !DigitsAt<3>(at + 3, ms) ||
      at[6] != 'Z')
    return false;
  row.time = reader.minuteMillis + second * 1000u + ms;
  c.at += kTimeLength + 1;
  return true;
}

// The run; checked only when it is not the cycle under way's.
[[gnu::always_inline]] inline bool QuickRun(const Reader& reader, Cursor& c, Row& row) {
  if (reader.cycleLine != 0) {
    std::size_t length = reader.runLength;
    if (static_cast<std::size_t>(c.end - c.at) > length && c.at[length] == ',' &&
        std::memcmp(c.at, reader.cycle.run, length) == 0) {
      std::memcpy(row.run, reader.cycle.run, kRunSize);
      c.at += length + 1;
      return true;
    }
  }
  std::size_t most = std::min<std::size_t>(static_cast<std::size_t>(c.end - c.at), kRunSize);
  const void* comma = std::memchr(c.at, ',', most);
  if (comma == nullptr) return false;
  auto length = static_cast<std::size_t>(static_cast<const char*>(comma) - c.at);
  std::memcpy(row.run, c.at, length);
  row.run[length] = '\0';
  c.at += length + 1;
  return RunText(row.run);
}

// Seconds with their three decimals.
[[gnu::always_inline]] inline bool QuickSeconds(Cursor& c, Row& row) {
  std::uint64_t whole = 0;
  int n = 0;
  for (; c.at < c.end; ++c.at, ++n) {
    auto digit = static_cast<unsigned>(static_cast<unsigned char>(*c.at) - '0');
    if (digit > 9) break;
    if (n == 10) return false;
    whole = whole * 10 + digit;
  }
  unsigned fraction = 0;
  if (n == 0 || c.end - c.at < 5 || c.at[0] != '.' || !DigitsAt<3>(c.at + 1, fraction) ||
      c.at[4] != ',')
    return false;
  c.at += 5;
  row.millis = whole * 1000 + fraction;
  return true;
}

// The volts as the writer writes them, five decimals, then a comma, in hundred-thousandths.
[[gnu::always_inline]] inline bool QuickVolts(Cursor& c, std::int64_t& e5) {
  bool negative = c.at < c.end && *c.at == '-';
  if (negative) ++c.at;
  std::int64_t whole = 0;
  int n = 0;
  for (; c.at < c.end; ++c.at, ++n) {
    auto digit = static_cast<unsigned>(static_cast<unsigned char>(*c.at) - '0');
    if (digit > 9) break;
    if (n == 3) return false;
    whole = whole * 10 + digit;
  }
  unsigned fraction = 0;
  if (n == 0 || c.end - c.at < 7 || c.at[0] != '.' || !DigitsAt<5>(c.at + 1, fraction) ||
      c.at[6] != ',')
    return false;
  c.at += 7;
  e5 = whole * kVoltsUnit + fraction;
  if (negative) e5 = -e5;
  return true;
}

// The card's fields, each within its limits.
[[gnu::always_inline]] inline bool QuickReading(Cursor& c, kestrawl::Reading& r) {
  std::uint64_t v = 0;
  if (!DecimalField(c, 1, v) || v >= kestrawl::kRangeCount) return false;
  r.range = static_cast<std::uint8_t>(v);
  const Names& names = RangeNames();
  if (!Word(c, names.text[r.range], names.length[r.range])) return false;
  // The orders' names differ in their first letter.
  static_assert(kestrawl::kByteOrderNames[0].name[0] != kestrawl::kByteOrderNames[1].name[0]);
  const kestrawl::ByteOrderName& order =
      kestrawl::kByteOrderNames[c.at < c.end && *c.at == kestrawl::kByteOrderNames[0].name[0] ? 0
                                                                                              : 1];
  if (!Word(c, order.name, std::char_traits<char>::length(order.name))) return false;
  r.order = order.order;
  if (!DecimalField(c, 2, v) || v >= static_cast<std::uint64_t>(kChannels)) return false;
  r.channel = static_cast<std::uint8_t>(v);
  if (!HexField<2>(c, v)) return false;
  r.first = static_cast<std::uint8_t>(v);
  if (!HexField<2>(c, v)) return false;
  r.second = static_cast<std::uint8_t>(v);
  if (!HexField<4>(c, v) || v != kestrawl::Word(r.first, r.second, r.order)) return false;
  r.word = static_cast<std::uint16_t>(v);
  if (!HexField<4>(c, v) || v != kestrawl::ReadingOf(r.word)) return false;
  r.reading = static_cast<std::uint16_t>(v);
  if (!DecimalField(c, 4, v) || v != r.reading) return false;
  if (!HexField<3>(c, v) || v < kestrawl::kLowestBase || v > kestrawl::kHighestBase) return false;
  r.base = static_cast<std::uint16_t>(v);
  return true;
}

// The card's label, the row's last field: empty, or as the cycle's first row has it (read
// field by field, and so checked, where it first came); any other, or one in quotes, is read
// field by field.
bool QuickLabel(const Reader& reader, Cursor& c, Row& row) {
  auto length = static_cast<std::size_t>(c.end - c.at);
  if (length == 0) return true;
  const char* known = reader.cycle.label;
  if (reader.cycleLine == 0 || length >= sizeof row.label || std::strlen(known) != length ||
      std::memcmp(c.at, known, length) != 0 || std::memchr(c.at, ',', length) != nullptr ||
      std::memchr(c.at, '"', length) != nullptr)
    return false;
  std::memcpy(row.label, known, length + 1);
  return true;
}

// A row of the format written now (or the one before the label) exactly as the writer
// writes it, and sound: false for any other, which is then read field by field.
bool Quick(Reader& reader, const char* text, std::size_t length, Row& row) {
  Cursor c{text, text + length};
  std::uint64_t cycle = 0;
  if (!QuickTime(reader, c, row) || !QuickRun(reader, c, row) || !QuickSeconds(c, row) ||
      !DecimalField(c, 10, cycle) || cycle < kCycleField.low || cycle > kCycleField.high ||
      !QuickReading(c, row.reading))
    return false;
  row.cycle = static_cast<std::uint32_t>(cycle);
  const kestrawl::Reading& r = row.reading;
  std::int64_t volts = 0;
  if (!QuickVolts(c, volts) || volts != VoltsE5(r.range, static_cast<std::uint16_t>(r.reading)) ||
      c.at == c.end || *c.at++ != (Clipped(static_cast<std::uint16_t>(r.reading)) ? '1' : '0'))
    return false;
  if (reader.version == Version::kUnlabelled) return c.at == c.end;
  return Comma(c) && QuickLabel(reader, c, row);
}

// --- cycles -------------------------------------------------------------------------------

// The channel first missing from the cycle under way, by table, or false when it is whole.
bool Missing(const Reader& reader, int& table, int& channel) {
  for (table = 0; table < 2; ++table)
    for (channel = 0; channel < kChannels; ++channel)
      if ((reader.seen[table] >> channel & 1) == 0) return true;
  return false;
}

// Whether the cycle under way, up to `lastLine`, holds every channel of both tables.
bool Whole(Reader& reader, int lastLine, bool last) {
  int table = 0, channel = 0;
  if (reader.cycleLine == 0 || !Missing(reader, table, channel)) return true;
  std::snprintf(reader.error, kErrorSize,
                "line %d: cycle %u (lines %d to %d%s) has no reading of channel %d in the %s "
                "table",
                reader.cycleLine, static_cast<unsigned>(reader.cycle.cycle), reader.cycleLine,
                lastLine, last ? ", the last" : "", channel, kestrawl::kByteOrderNames[table].name);
  return false;
}

bool SameRun(const Row& a, const Row& b) {
  return std::strcmp(a.run, b.run) == 0;
}

// A row of a new cycle: the one before it whole, and the next of its run, or the first
// of a new one (a run added with --append begins at cycle 1).
bool NewCycle(Reader& reader, const Row& row) {
  if (!Whole(reader, reader.line - 1, false)) return false;
  bool first = reader.cycleLine == 0;
  bool next = !first && SameRun(row, reader.cycle) && row.cycle == reader.cycle.cycle + 1;
  bool newRun = !first && row.cycle == 1 &&
                (reader.version == Version::kOlder || !SameRun(row, reader.cycle));
  if (!first && !next && !newRun)
    return Fault(reader, "cycle %u follows cycle %u (from line %d); a run's cycles go up by one",
                 static_cast<unsigned>(row.cycle), static_cast<unsigned>(reader.cycle.cycle),
                 reader.cycleLine);
  reader.cycleLine = reader.line;
  reader.cycle = row;
  reader.runLength = std::strlen(row.run);
  reader.seen[0] = reader.seen[1] = 0;
  return true;
}

bool InCycle(Reader& reader, const Row& row) {
  bool starts =
      reader.cycleLine == 0 || row.cycle != reader.cycle.cycle || !SameRun(row, reader.cycle);
  if (starts && !NewCycle(reader, row)) return false;
  const Row& cycle = reader.cycle;
  unsigned number = cycle.cycle;
  if (row.reading.range != cycle.reading.range || row.reading.base != cycle.reading.base)
    return Fault(reader, "the %s changes inside cycle %u (from line %d)",
                 row.reading.range != cycle.reading.range ? "range" : "base address", number,
                 reader.cycleLine);
  std::uint64_t& seen = reader.seen[static_cast<int>(row.reading.order)];
  std::uint64_t bit = std::uint64_t{1} << row.reading.channel;
  if ((seen & bit) != 0) {
    std::snprintf(reader.error, kErrorSize,
                  "line %d: cycle %u reads channel %d of the %s table twice, again at line %d",
                  reader.cycleLine, number, row.reading.channel,
                  kestrawl::NameOf(row.reading.order), reader.line);
    return false;
  }
  seen |= bit;
  return true;
}

// A header as written, or with every name in quotes (as R's write.csv writes it): no name
// holds a quote, so the quotes are left out before the names are compared.
bool IsHeader(const char* text, std::size_t length, Version version) {
  const char* header = Header(version);
  std::size_t expected = std::strlen(header) - 2;  // without its CR LF
  if (std::memchr(text, '"', length) == nullptr)
    return length == expected && std::memcmp(text, header, expected) == 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < length; ++i)
    if (text[i] != '"' && (at == expected || text[i] != header[at++])) return false;
  return at == expected;
}

// The formats a recording may be in, the one written now first.
constexpr Version kVersions[] = {Version::kCurrent, Version::kUnlabelled, Version::kOlder};

bool IsAnyHeader(const char* text, std::size_t length) {
  for (Version v : kVersions)
    if (IsHeader(text, length, v)) return true;
  return false;
}

// The checks across the rows of a run (recording/run_checks.hpp).
bool InRun(Reader& reader, const Row& row) {
  run_checks::Figures figures{row.run, row.cycle, row.reading.base, row.millis, row.time};
  return run_checks::Check(reader.runs, figures, reader.line, reader.error, kErrorSize);
}

// The first byte of a line that is not UTF-8, or `length` for none.
std::size_t NotUtf8(const char* text, std::size_t length) {
  for (std::size_t at = 0; at < length;) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    char32_t code = 0;
    std::size_t n = escape::CharLength(std::string_view(text + at, length - at), code);
    if (n == 0) return at;
    at += n;
  }
  return length;
}

bool ParseRow(Reader& reader, const char* text, std::size_t length, Row& row, bool quick) {
  if (length == 0) return Fault(reader, "an empty line, not a reading");
  row = Row{};
  if (quick && (reader.version == Version::kCurrent || reader.version == Version::kUnlabelled) &&
      Quick(reader, text, length, row))
    return InCycle(reader, row) && InRun(reader, row);
  // A recording is UTF-8 (the range names' sign, a label); a spreadsheet that saved it in
  // a single-byte set wrote its sign as one byte.
  if (std::size_t bad = NotUtf8(text, length); bad < length)
    return Fault(reader,
                 "byte %02X at column %d is not UTF-8: the file was saved in another encoding, "
                 "such as Latin-1 (Western Europe), in which LibreOffice saves CSV unless told "
                 "otherwise; save it as UTF-8",
                 static_cast<unsigned>(static_cast<unsigned char>(text[bad])),
                 static_cast<int>(bad) + 1);
  // A row begins with a digit; a header with a letter or a quote.
  if ((text[0] < '0' || text[0] > '9') && IsAnyHeader(text, length))
    return Fault(reader,
                 "a second header, as from cat of two recordings; join them so: tail -n +2 "
                 "SECOND >> FIRST");
  const Layout& layout = LayoutOf(reader.version);
  Fields fields;
  if (!Split(reader, text, length, layout.count, fields)) return false;
  if (fields.count != layout.count)
    return Fault(reader, "%d field%s, a reading has %d", fields.count, fields.count == 1 ? "" : "s",
                 layout.count);
  row = Row{};
  return ReadFields(reader, layout, fields, row) && InCycle(reader, row) && InRun(reader, row);
}

// Takes the line end off, noting which it was.
std::size_t WithoutLineEnd(Reader& reader, const char* text, std::size_t length) {
  bool lf = length > 0 && text[length - 1] == '\n';
  if (lf) --length;
  bool cr = length > 0 && text[length - 1] == '\r';
  if (cr) --length;
  reader.ended = lf;
  reader.crlf = reader.crlf && lf && cr;
  return length;
}

Parsed ParseHeader(Reader& reader, const char* text, std::size_t length) {
  // A spreadsheet that saves UTF-8 may put a byte-order mark first.
  reader.mark = length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0;
  if (reader.mark) {
    text += 3;
    length -= 3;
  }
  for (Version v : kVersions)
    if (IsHeader(text, length, v)) {
      reader.version = v;
      reader.header = true;
      return Parsed::kHeader;
    }
  // A data frame written back with its row labels has a column of them first.
  const char* comma = static_cast<const char*>(std::memchr(text, ',', length));
  std::size_t rest = comma ? length - static_cast<std::size_t>(comma + 1 - text) : 0;
  if (comma != nullptr && IsHeader(comma + 1, rest, Version::kCurrent)) {
    Fault(reader,
          "a column of row labels before time_utc; write the recording back without it "
          "(pandas: index=False; R: row.names = FALSE)");
    return Parsed::kFault;
  }
  const char* header = Header();
  Fault(reader, "wrong header; a recording begins with %.*s",
        static_cast<int>(std::strlen(header) - 2), header);
  return Parsed::kFault;
}

}  // namespace

const char* Header(Version version) {
  return LayoutOf(version).header;
}

void RunId(std::uint64_t began, long process, std::uint32_t random, char run[kRunSize]) {
  calendar::Date d = calendar::DateOf(began / calendar::kDayMillis);
  auto s = static_cast<unsigned>(began % calendar::kDayMillis / 1000);
  std::snprintf(run, kRunSize, "%04u%02u%02uT%02u%02u%02uZ-%ld-%06x", d.year, d.month, d.day,
                s / 3600, s / 60 % 60, s % 60, process, static_cast<unsigned>(random & 0xFFFFFF));
}

std::size_t Format(const Row& row, char line[kLineSize]) {
  const kestrawl::Reading& r = row.reading;
  char name[kNameSize], time[kFieldSize], volts[kFieldSize];
  RangeName(r.range, name);
  TimeText(row.time, time);
  VoltsText(r.range, r.reading, volts);
  Text out{line, line + kLineSize - 1};
  Put(out, time, ',');
  Put(out, row.run, ',');
  PutDecimal(out, row.millis / 1000, 1, '.');
  PutDecimal(out, row.millis % 1000, 3, ',');
  PutDecimal(out, row.cycle, 1, ',');
  PutDecimal(out, r.range, 1, ',');
  Put(out, name, ',');
  Put(out, kestrawl::NameOf(r.order), ',');
  PutDecimal(out, r.channel, 1, ',');
  PutHex(out, r.first, 2);
  PutHex(out, r.second, 2);
  PutHex(out, r.word, 4);
  PutHex(out, r.reading, 4);
  PutDecimal(out, r.reading, 1, ',');
  PutHex(out, r.base, 3);
  Put(out, volts, ',');
  Put(out, Clipped(r.reading) ? "1" : "0", ',');
  QuoteField(row.label, [&out](char c) { PutChar(out, c); });
  Put(out, "\r", '\n');
  *out.at = '\0';
  return static_cast<std::size_t>(out.at - line);
}

namespace {

Parsed ParseLine(Reader& reader, const char* text, std::size_t length, Row& row, bool quick) {
  ++reader.line;
  length = WithoutLineEnd(reader, text, length);
  if (const void* nul = std::memchr(text, '\0', length)) {
    Fault(reader, "a NUL byte at column %d, which no recording holds",
          static_cast<int>(static_cast<const char*>(nul) - text) + 1);
    return Parsed::kFault;
  }
  if (!reader.header) return ParseHeader(reader, text, length);
  if (reader.blankLine != 0) {
    reader.line = reader.blankLine;
    Fault(reader, "an empty line, not a reading");
    return Parsed::kFault;
  }
  if (length == 0 && reader.cycleLine != 0) {
    reader.blankLine = reader.line;
    return Parsed::kBlank;
  }
  return ParseRow(reader, text, length, row, quick) ? Parsed::kRow : Parsed::kFault;
}

}  // namespace

Parsed Parse(Reader& reader, const char* text, std::size_t length, Row& row) {
  return ParseLine(reader, text, length, row, true);
}

Parsed ParseFieldByField(Reader& reader, const char* text, std::size_t length, Row& row) {
  return ParseLine(reader, text, length, row, false);
}

bool RowAlone(Reader& scratch, const char* text, std::size_t length, Row& row) {
  if (!scratch.header) return false;
  length = WithoutLineEnd(scratch, text, length);
  if (length == 0 || std::memchr(text, '\0', length) != nullptr) return false;
  row = Row{};
  bool quick = scratch.version == Version::kCurrent || scratch.version == Version::kUnlabelled;
  if (!quick || !Quick(scratch, text, length, row)) {
    if ((text[0] < '0' || text[0] > '9') && IsAnyHeader(text, length)) return false;
    const Layout& layout = LayoutOf(scratch.version);
    Fields fields;
    if (!Split(scratch, text, length, layout.count, fields) || fields.count != layout.count)
      return false;
    row = Row{};
    if (!ReadFields(scratch, layout, fields, row)) return false;
  }
  // The run and label the quick path compares the next rows with: this row's, read and
  // checked.
  bool sameLabel = row.label[0] == '\0' ? scratch.cycle.label[0] == '\0'
                                        : std::strcmp(row.label, scratch.cycle.label) == 0;
  if (scratch.cycleLine == 0 || !sameLabel ||
      std::memcmp(row.run, scratch.cycle.run, scratch.runLength + 1) != 0) {
    scratch.cycle = row;
    scratch.cycleLine = 1;
    scratch.runLength = std::strlen(row.run);
  }
  return true;
}

Parsed TakeRow(Reader& reader, const Row& row, bool lf, bool cr) {
  ++reader.line;
  // Nothing follows an empty line, a row read on its own no more than any other.
  if (reader.blankLine != 0) {
    reader.line = reader.blankLine;
    Fault(reader, "an empty line, not a reading");
    return Parsed::kFault;
  }
  reader.ended = lf;
  reader.crlf = reader.crlf && lf && cr;
  return InCycle(reader, row) && InRun(reader, row) ? Parsed::kRow : Parsed::kFault;
}

bool Finish(Reader& reader) {
  if (!reader.header) {
    std::snprintf(reader.error, kErrorSize, "line 1: no header, the file is empty");
    return false;
  }
  if (reader.cycleLine == 0) {
    std::snprintf(reader.error, kErrorSize, "after line %d: a header and no readings", reader.line);
    return false;
  }
  return Whole(reader, reader.blankLine != 0 ? reader.blankLine - 1 : reader.line, true);
}

const char* RefuseToAppend(const Reader& reader) {
  if (reader.version == Version::kOlder)
    return "it is a recording in the older format, without time, run or volts; record to a "
           "new file";
  if (reader.version == Version::kUnlabelled)
    return "it is a recording in the format written before the card's label, without "
           "card_label; record to a new file";
  if (reader.mark)
    return "it begins with a byte-order mark, which a recording written here has not";
  if (reader.blankLine != 0)
    return "it ends with an empty line, which a recording written here has not";
  if (!reader.crlf || !reader.ended)
    return reader.ended ? "its lines do not all end in CR LF, as a recording's do"
                        : "its last line has no line end";
  return nullptr;
}

}  // namespace csv
