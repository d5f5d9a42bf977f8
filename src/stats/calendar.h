#pragma once

// Dates of the proleptic Gregorian calendar as a log writes them, and the arithmetic on them:
// day numbers, the day after, ISO weeks. No time zone: a log's times are its local time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvex::stats {

struct CalendarDate {
  int year = 1970;
  unsigned month = 1;  // 1-12
  unsigned day = 1;    // 1-31

  friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};

bool isLeapYear(int year);
unsigned daysInMonth(int year, unsigned month);
bool isValidDate(int year, unsigned month, unsigned day);

// Days since 1970-01-01 (negative before it), and back.
std::int64_t dayNumber(CalendarDate date);
CalendarDate dateOfDayNumber(std::int64_t days);
CalendarDate addDays(CalendarDate date, std::int64_t days);

// 1 Monday ... 7 Sunday.
unsigned isoWeekday(CalendarDate date);

struct IsoWeek {
  int year;       // the week's year, which near 1 January may be the year before or after
  unsigned week;  // 1-53
};
IsoWeek isoWeekOf(CalendarDate date);

// 1-12 for an English month abbreviation ("Dec", "dec", "DEC"), 0 for anything else.
unsigned monthOfAbbreviation(std::string_view name);

// "2026-12-21".
std::string dateText(CalendarDate date);
// "2026-12-21T05:33:24"; `seconds` counts from midnight.
std::string dateTimeText(CalendarDate date, std::uint32_t seconds);

}  // namespace korvex::stats
