#include "platform/recording/csv.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "card/card.hpp"
#include "platform/cli/escape.hpp"
#include "platform/cli/words.hpp"
#include "platform/console/cp437.hpp"
#include "platform/recording/calendar.hpp"

namespace csv {

namespace {

constexpr std::size_t kFieldSize = 32;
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

// The input voltage a reading stands for on its range, as the row writes it: five
// decimals, a fifteenth of the finest range's step (1.25 V / 4096, 0.3 mV).
void VoltsText(std::uint8_t range, std::uint16_t reading, char text[kFieldSize]) {
  const kestrawl::RangeSpan* span = kestrawl::SpanOf(range);
  std::snprintf(text, kFieldSize, "%.5f", span ? kestrawl::Volts(*span, reading) : 0.0);
}

bool Clipped(std::uint16_t reading) {
  return reading == 0 || reading == kestrawl::kFullScale;
}

// --- time of day ------------------------------------------------------------------------

constexpr std::uint64_t kDayMillis = 86400000;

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

// A text field as RFC 4180 has it: in double quotes, its quotes doubled, where it holds a
// comma or a quote (a label's printable text holds no line end).
void PutField(Text& out, const char* text) {
  bool quoted = std::strpbrk(text, ",\"") != nullptr;
  if (quoted) PutChar(out, '"');
  for (const char* c = text; *c; ++c) {
    if (*c == '"') PutChar(out, '"');
    PutChar(out, *c);
  }
  if (quoted) PutChar(out, '"');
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
  calendar::Date d = calendar::DateOf(millis / kDayMillis);
  auto ms = static_cast<unsigned>(millis % kDayMillis);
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
  std::uint64_t seconds = 0, fraction = 0;
  if (!Number(whole, 10, 10, seconds)) return false;
  int decimals = dot ? static_cast<int>(std::strlen(dot + 1)) : 0;
  if (dot && !Number(dot + 1, 10, 3, fraction)) return false;
  for (int d = decimals; d < 3; ++d) fraction *= 10;
  millis = seconds * 1000 + fraction;
  return true;
}

// A fixed-width run of decimal digits at `at`, within [low, high].
bool Digits(const char* at, int width, unsigned low, unsigned high, unsigned& value) {
  value = 0;
  for (int i = 0; i < width; ++i) {
    if (at[i] < '0' || at[i] > '9') return false;
    value = value * 10 + static_cast<unsigned>(at[i] - '0');
  }
  return value >= low && value <= high;
}

// The time of day exactly as the row writes it, from 1970 to 9999.
bool Time(const char* text, std::uint64_t& millis) {
  if (std::strlen(text) != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || text[19] != '.' || text[23] != 'Z')
    return false;
  calendar::Date d{};
  unsigned hour = 0, minute = 0, second = 0, ms = 0;
  if (!Digits(text, 4, 1970, 9999, d.year) || !Digits(text + 5, 2, 1, 12, d.month) ||
      !Digits(text + 8, 2, 1, calendar::DaysInMonth(d.year, d.month), d.day) ||
      !Digits(text + 11, 2, 0, 23, hour) || !Digits(text + 14, 2, 0, 59, minute) ||
      !Digits(text + 17, 2, 0, 59, second) || !Digits(text + 20, 3, 0, 999, ms))
    return false;
  millis = calendar::DaysOf(d) * kDayMillis + ((hour * 60 + minute) * 60 + second) * 1000ull + ms;
  return true;
}

// A run's identifier as RunId writes it: 20261224T205103Z-12345.
bool RunText(const char* text) {
  std::size_t length = std::strlen(text);
  if (length < 18 || length >= kRunSize || text[8] != 'T' || text[15] != 'Z' || text[16] != '-')
    return false;
  for (std::size_t i = 0; i < length; ++i)
    if ((i != 8 && i != 15 && i != 16) && (text[i] < '0' || text[i] > '9')) return false;
  return true;
}

// A decimal number with a sign and decimals, as a spreadsheet may shorten the row's own.
bool Decimal(const char* text, double& value) {
  const char* at = text;
  bool negative = *at == '-';
  if (negative) ++at;
  std::uint64_t whole = 0, fraction = 0;
  double scale = 1;
  const char* dot = std::strchr(at, '.');
  char part[kFieldSize];
  std::size_t length = dot ? static_cast<std::size_t>(dot - at) : std::strlen(at);
  std::memcpy(part, at, length);
  part[length] = '\0';
  if (!Number(part, 10, 3, whole)) return false;
  if (dot) {
    if (!Number(dot + 1, 10, 9, fraction)) return false;
    for (const char* c = dot + 1; *c; ++c) scale *= 10;
  }
  value = static_cast<double>(whole) + static_cast<double>(fraction) / scale;
  if (negative) value = -value;
  return true;
}

bool BadField(Reader& reader, const Layout& layout, int field, const char* text, const char* what) {
  return Fault(reader, "field %d (%s) \"%s\": %s", field + 1, layout.columns[field].name, text,
               what);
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
      return Time(text, row.time);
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
  double volts = 0, exact = 0;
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
      VoltsText(row.reading.range, row.reading.reading, expected);
      Decimal(expected, exact);
      // Half the last decimal the row writes, which a spreadsheet may round to.
      return Decimal(text, volts) && volts - exact < 0.000006 && exact - volts < 0.000006;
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

bool ParseRow(Reader& reader, const char* text, std::size_t length, Row& row) {
  if (length == 0) return Fault(reader, "an empty line, not a reading");
  const Layout& layout = LayoutOf(reader.version);
  Fields fields;
  if (!Split(reader, text, length, layout.count, fields)) return false;
  if (fields.count != layout.count)
    return Fault(reader, "%d fields, a reading has %d", fields.count, layout.count);
  row = Row{};
  return ReadFields(reader, layout, fields, row) && InCycle(reader, row);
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

bool IsHeader(const char* text, std::size_t length, Version version) {
  const char* header = Header(version);
  std::size_t expected = std::strlen(header) - 2;  // without its CR LF
  return length == expected && std::memcmp(text, header, expected) == 0;
}

Parsed ParseHeader(Reader& reader, const char* text, std::size_t length) {
  // A spreadsheet that saves UTF-8 may put a byte-order mark first.
  reader.mark = length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0;
  if (reader.mark) {
    text += 3;
    length -= 3;
  }
  for (Version v : {Version::kCurrent, Version::kUnlabelled, Version::kOlder})
    if (IsHeader(text, length, v)) {
      reader.version = v;
      reader.header = true;
      return Parsed::kHeader;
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

void RunId(std::uint64_t began, long process, char run[kRunSize]) {
  calendar::Date d = calendar::DateOf(began / kDayMillis);
  auto s = static_cast<unsigned>(began % kDayMillis / 1000);
  std::snprintf(run, kRunSize, "%04u%02u%02uT%02u%02u%02uZ-%ld", d.year, d.month, d.day, s / 3600,
                s / 60 % 60, s % 60, process);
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
  PutField(out, row.label);
  Put(out, "\r", '\n');
  *out.at = '\0';
  return static_cast<std::size_t>(out.at - line);
}

Parsed Parse(Reader& reader, const char* text, std::size_t length, Row& row) {
  ++reader.line;
  length = WithoutLineEnd(reader, text, length);
  if (const void* nul = std::memchr(text, '\0', length)) {
    Fault(reader, "a NUL byte at column %d, which no recording holds",
          static_cast<int>(static_cast<const char*>(nul) - text) + 1);
    return Parsed::kFault;
  }
  if (!reader.header) return ParseHeader(reader, text, length);
  return ParseRow(reader, text, length, row) ? Parsed::kRow : Parsed::kFault;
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
  return Whole(reader, reader.line, true);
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
  if (!reader.crlf || !reader.ended)
    return reader.ended ? "its lines do not all end in CR LF, as a recording's do"
                        : "its last line has no line end";
  return nullptr;
}

}  // namespace csv
