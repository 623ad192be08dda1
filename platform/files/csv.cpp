#include "platform/files/csv.hpp"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "card/card.hpp"
#include "platform/console/cp437.hpp"

namespace csv {

namespace {

constexpr int kFields = 12;
constexpr std::size_t kFieldSize = 32;
constexpr std::size_t kNameSize = 24;
constexpr const char* kHeader =
    "seconds,cycle,range,range_name,table,channel,byte_0,byte_1,word,reading_hex,reading,"
    "base\r\n";
constexpr const char* kColumns[kFields] = {
    "seconds", "cycle",  "range", "range_name",  "table",   "channel",
    "byte_0",  "byte_1", "word",  "reading_hex", "reading", "base",
};

// A range's name as UTF-8: the card's names are in the PC's code page.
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

// --- reading ----------------------------------------------------------------------------

struct Fields {
  char text[kFields][kFieldSize];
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
bool Split(Reader& reader, const char* text, std::size_t length, Fields& fields) {
  std::size_t i = 0;
  for (;;) {
    if (fields.count == kFields) return Fault(reader, "more than %d fields", kFields);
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
      if (used + 1 >= kFieldSize) return Fault(reader, "field %d is too long", fields.count);
      out[used++] = c;
    }
    out[used] = '\0';
    if (quoted) return Fault(reader, "field %d has no closing quote", fields.count);
    if (i >= length) return true;
    ++i;  // the comma
  }
}

// A whole field as a number in `radix`, from 1 to `digits` digits, no sign or space.
bool Number(const char* text, int radix, int digits, std::uint32_t& value) {
  int n = 0;
  value = 0;
  for (; text[n]; ++n) {
    char c = text[n];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : radix;
    if (digit >= radix || n == digits) return false;
    value = value * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(digit);
  }
  return n > 0;
}

// Seconds with up to three decimals, as milliseconds.
bool Seconds(const char* text, std::uint32_t& millis) {
  char whole[kFieldSize];
  const char* dot = std::strchr(text, '.');
  std::size_t length = dot ? static_cast<std::size_t>(dot - text) : std::strlen(text);
  std::memcpy(whole, text, length);
  whole[length] = '\0';
  std::uint32_t seconds = 0, fraction = 0;
  if (!Number(whole, 10, 7, seconds)) return false;
  int decimals = dot ? static_cast<int>(std::strlen(dot + 1)) : 0;
  if (dot && !Number(dot + 1, 10, 3, fraction)) return false;
  for (int d = decimals; d < 3; ++d) fraction *= 10;
  millis = seconds * 1000 + fraction;
  return true;
}

bool BadField(Reader& reader, int field, const char* text, const char* what) {
  return Fault(reader, "field %d (%s) \"%s\": %s", field + 1, kColumns[field], text, what);
}

bool Unsigned(Reader& reader, const Fields& f, int field, int radix, int digits, std::uint32_t low,
              std::uint32_t high, std::uint32_t& value, const char* what) {
  if (Number(f.text[field], radix, digits, value) && value >= low && value <= high) return true;
  return BadField(reader, field, f.text[field], what);
}

bool Table(Reader& reader, const Fields& f, Row& row) {
  for (const kestrawl::ByteOrderName& order : kestrawl::kByteOrderNames)
    if (std::strcmp(f.text[4], order.name) == 0) {
      row.reading.order = order.order;
      return true;
    }
  return BadField(reader, 4, f.text[4], "not a table, high-first or manual");
}

bool Numbers(Reader& reader, const Fields& f, Row& row) {
  std::uint32_t v[kFields] = {};
  if (!Seconds(f.text[0], row.millis))
    return BadField(reader, 0, f.text[0], "not seconds with up to three decimals");
  if (!Unsigned(reader, f, 1, 10, 9, 1, 999999999, v[1], "not a cycle number") ||
      !Unsigned(reader, f, 2, 10, 1, 0, kestrawl::kRangeCount - 1, v[2],
                "not a range code, 0 to 8") ||
      !Table(reader, f, row) ||
      !Unsigned(reader, f, 5, 10, 2, 0, kChannels - 1, v[5], "not a channel, 0 to 47") ||
      !Unsigned(reader, f, 6, 16, 2, 0, 0xFF, v[6], "not a byte in hex") ||
      !Unsigned(reader, f, 7, 16, 2, 0, 0xFF, v[7], "not a byte in hex") ||
      !Unsigned(reader, f, 8, 16, 4, 0, 0xFFFF, v[8], "not a word in hex") ||
      !Unsigned(reader, f, 9, 16, 4, 0, 0xFFF, v[9], "not a 12-bit reading in hex") ||
      !Unsigned(reader, f, 10, 10, 4, 0, 0xFFF, v[10], "not a 12-bit reading") ||
      !Unsigned(reader, f, 11, 16, 4, kestrawl::kLowestBase, kestrawl::kHighestBase, v[11],
                "not a base address, 100 to 3F0"))
    return false;
  row.cycle = v[1];
  kestrawl::Reading& r = row.reading;
  r.range = static_cast<std::uint8_t>(v[2]);
  r.channel = static_cast<std::uint8_t>(v[5]);
  r.first = static_cast<std::uint8_t>(v[6]);
  r.second = static_cast<std::uint8_t>(v[7]);
  r.word = static_cast<std::uint16_t>(v[8]);
  r.reading = static_cast<std::uint16_t>(v[9]);
  r.base = static_cast<std::uint16_t>(v[11]);
  if (v[10] != v[9]) return BadField(reader, 10, f.text[10], "not the reading in hex before it");
  return true;
}

// The columns that follow from others must agree with them.
bool Consistent(Reader& reader, const Fields& f, const kestrawl::Reading& r) {
  char name[kNameSize];
  RangeName(r.range, name);
  if (std::strcmp(f.text[3], name) != 0)
    return BadField(reader, 3, f.text[3], "not the name of the range code before it");
  if (r.word != kestrawl::Word(r.first, r.second, r.order))
    return BadField(reader, 8, f.text[8], "not the two bytes in the table's order");
  if (r.reading != kestrawl::ReadingOf(r.word))
    return BadField(reader, 9, f.text[9], "not the word's upper 12 bits");
  return true;
}

bool ParseRow(Reader& reader, const char* text, std::size_t length, Row& row) {
  if (length == 0) return Fault(reader, "an empty line, not a reading");
  Fields fields;
  if (!Split(reader, text, length, fields)) return false;
  if (fields.count != kFields)
    return Fault(reader, "%d fields, a reading has %d", fields.count, kFields);
  if (!Numbers(reader, fields, row) || !Consistent(reader, fields, row.reading)) return false;
  reader.seen[static_cast<int>(row.reading.order)] |= std::uint64_t{1} << row.reading.channel;
  return true;
}

std::size_t WithoutLineEnd(const char* text, std::size_t length) {
  if (length > 0 && text[length - 1] == '\n') --length;
  if (length > 0 && text[length - 1] == '\r') --length;
  return length;
}

}  // namespace

const char* Header() {
  return kHeader;
}

std::size_t Format(const Row& row, char line[kLineSize]) {
  const kestrawl::Reading& r = row.reading;
  char name[kNameSize];
  RangeName(r.range, name);
  int n = std::snprintf(line, kLineSize, "%u.%03u,%u,%u,%s,%s,%u,%02X,%02X,%04X,%04X,%u,%03X\r\n",
                        static_cast<unsigned>(row.millis / 1000),
                        static_cast<unsigned>(row.millis % 1000), static_cast<unsigned>(row.cycle),
                        r.range, name, kestrawl::NameOf(r.order), r.channel, r.first, r.second,
                        r.word, r.reading, r.reading, r.base);
  return n < 0                                     ? 0
         : static_cast<std::size_t>(n) < kLineSize ? static_cast<std::size_t>(n)
                                                   : kLineSize - 1;
}

Parsed Parse(Reader& reader, const char* text, std::size_t length, Row& row) {
  ++reader.line;
  length = WithoutLineEnd(text, length);
  if (reader.header) return ParseRow(reader, text, length, row) ? Parsed::kRow : Parsed::kFault;
  // A spreadsheet that saves UTF-8 may put a byte-order mark first.
  if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
    text += 3;
    length -= 3;
  }
  std::size_t expected = WithoutLineEnd(kHeader, std::strlen(kHeader));
  if (length != expected || std::memcmp(text, kHeader, expected) != 0) {
    Fault(reader, "wrong header; a recording begins with %.*s", static_cast<int>(expected),
          kHeader);
    return Parsed::kFault;
  }
  reader.header = true;
  return Parsed::kHeader;
}

bool Finish(Reader& reader) {
  if (!reader.header) {
    std::snprintf(reader.error, kErrorSize, "line 1: no header, the file is empty");
    return false;
  }
  for (const kestrawl::ByteOrderName& order : kestrawl::kByteOrderNames)
    for (int ch = 0; ch < kChannels; ++ch)
      if ((reader.seen[static_cast<int>(order.order)] >> ch & 1) == 0) {
        std::snprintf(reader.error, kErrorSize,
                      "after line %d: the recording ends with no reading of channel %d in "
                      "the %s table",
                      reader.line, ch, order.name);
        return false;
      }
  return true;
}

}  // namespace csv
