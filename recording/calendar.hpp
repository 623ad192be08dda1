// The civil calendar the recording's times of day are written in: the proleptic Gregorian
// calendar's date of a day counted from 1970-01-01, the day of a date, and the length of a
// month. Pure arithmetic, no time zone and no memory: a day of UTC is a day.
#pragma once

#include <cstdint>

namespace calendar {

constexpr std::uint64_t kDayMillis = 86400000;  // a day, in milliseconds

struct Date {
  unsigned year, month, day;  // month 1 to 12, day 1 to 31
};

// The date of day `days` after 1970-01-01.
Date DateOf(std::uint64_t days);

// The days from 1970-01-01 to `date`, which is on or after it.
std::uint64_t DaysOf(const Date& date);

// How many days month `month` (1 to 12) of `year` has.
unsigned DaysInMonth(unsigned year, unsigned month);

}  // namespace calendar
