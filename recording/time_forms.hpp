// The forms a recording's time of day (time_utc) is read in: its own, ISO 8601 with
// milliseconds (2026-12-24T20:51:03.512Z), and those the tools people open a recording with
// write it back in: pandas' (2026-12-24 20:51:03.512000+00:00), a spreadsheet's
// (2026/12/24 20:51:03.512, 2026-12-24 20:51:03.512). Pure arithmetic on the civil calendar
// (recording/calendar.hpp), no time zone: a time without a zone, in a column named
// for UTC, is UTC.
#pragma once

#include <cstdint>

namespace time_forms {

// The form a refusal shows, the recording's own.
constexpr const char* kOwnForm = "2026-12-24T20:51:03.512Z";

// A time of day from 1970 to 9999 in one of the forms, as UTC milliseconds since 1970:
// the date with - or /, T or a space, the time to the second, from none to twenty decimals
// (to the nearest millisecond), and Z, +00:00, +0000 or no zone at all.
bool Read(const char* text, std::uint64_t& millis);

// A fixed-width run of decimal digits at `at`, within [low, high]: a field of a date or a
// time, in any of the forms.
bool Digits(const char* at, int width, unsigned low, unsigned high, unsigned& value);

}  // namespace time_forms
