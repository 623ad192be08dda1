/*
 * Turns a time-of-day text into UTC milliseconds by position: date and time sit at fixed offsets
 * in the first 19 characters, then come optional decimals and an optional mark for UTC. Read
 * checks each field with Digits and the tail with Fraction and Utc, and sets its result only when
 * all of them accept.
 */
#include "recording/time_forms.hpp"

#include <cstring>

#include "recording/calendar.hpp"

namespace time_forms {

namespace {

// Decimals after the seconds' dot, from one to twenty: the nearest millisecond (1000 where
// they round up to the next second).
bool Fraction(const char*& at, unsigned& ms) {
  int n = 0;
  ms = 0;
  for (; at[n] >= '0' && at[n] <= '9'; ++n)
    if (n < 3) ms = ms * 10 + static_cast<unsigned>(at[n] - '0');
  // Pads a short fraction to milliseconds: .5 has n = 1, so 5 becomes 500.
  for (int d = n; d < 3; ++d) ms *= 10;
  // The fourth digit alone decides the rounding: .9996 gives 999, then 1000, which Read's sum
  // carries into the next second.
  if (n > 3 && at[3] >= '5') ++ms;
  at += n;
  return n >= 1 && n <= 20;
}

// UTC said as Z, +00:00 or +0000, or not said.
bool Utc(const char* at) {
  return std::strcmp(at, "") == 0 || std::strcmp(at, "Z") == 0 || std::strcmp(at, "+00:00") == 0 ||
         std::strcmp(at, "+0000") == 0;
}

}  // namespace

bool Digits(const char* at, int width, unsigned low, unsigned high, unsigned& value) {
  value = 0;
  for (int i = 0; i < width; ++i) {
    if (at[i] < '0' || at[i] > '9') return false;
    value = value * 10 + static_cast<unsigned>(at[i] - '0');
  }
  return value >= low && value <= high;
}

bool Read(const char* text, std::uint64_t& millis) {
  // Keeps the fixed offsets below, up to text[18], inside the string.
  if (std::strlen(text) < 19) return false;
  char dash = text[4];
  if ((dash != '-' && dash != '/') || text[7] != dash || (text[10] != 'T' && text[10] != ' ') ||
      text[13] != ':' || text[16] != ':')
    return false;
  calendar::Date d{};
  unsigned hour = 0, minute = 0, second = 0, ms = 0;
  // Year and month are checked before the day, whose upper limit depends on both.
  if (!Digits(text, 4, 1970, 9999, d.year) || !Digits(text + 5, 2, 1, 12, d.month) ||
      !Digits(text + 8, 2, 1, calendar::DaysInMonth(d.year, d.month), d.day) ||
      !Digits(text + 11, 2, 0, 23, hour) || !Digits(text + 14, 2, 0, 59, minute) ||
      !Digits(text + 17, 2, 0, 59, second))
    return false;
  const char* at = text + 19;
  if (*at == '.' && !Fraction(++at, ms)) return false;
  if (!Utc(at)) return false;
  millis = calendar::DaysOf(d) * calendar::kDayMillis +
           ((hour * 60 + minute) * 60 + second) * 1000ull + ms;
  return true;
}

}  // namespace time_forms
