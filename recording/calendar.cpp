#include "recording/calendar.hpp"

namespace calendar {

// Both ways count in eras of 400 years (146097 days), which repeat exactly, from a year
// that begins in March, so that the leap day is the last day of the year; 719468 is the
// days from 0000-03-01 to 1970-01-01.
Date DateOf(std::uint64_t days) {
  std::uint64_t z = days + 719468;
  std::uint64_t era = z / 146097, doe = z % 146097;
  std::uint64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::uint64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::uint64_t mp = (5 * doy + 2) / 153;
  auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  auto year = static_cast<unsigned>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

std::uint64_t DaysOf(const Date& d) {
  std::uint64_t year = d.year - (d.month <= 2 ? 1 : 0);
  std::uint64_t era = year / 400, yoe = year % 400;
  std::uint64_t mp = d.month > 2 ? d.month - 3 : d.month + 9;
  std::uint64_t doy = (153 * mp + 2) / 5 + d.day - 1;
  std::uint64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

unsigned DaysInMonth(unsigned year, unsigned month) {
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace calendar
