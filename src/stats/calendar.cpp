/*
 * Converts between calendar dates and day numbers, and builds the other date arithmetic on that
 * pair. Adding days, weekdays and ISO weeks all go through dayNumber, so month ends, leap years
 * and dates before 1970 need no cases of their own. The conversions don't check their input;
 * isValidDate is the test for dates read from text.
 */
#include "stats/calendar.h"

#include <array>
#include <cstdio>

namespace korvex::stats {

bool isLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1-12, since it indexes the table unchecked; isValidDate tests the month before
// it calls this.
unsigned daysInMonth(int year, unsigned month) {
  static constexpr std::array<unsigned, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && isLeapYear(year)) return 29;
  return days[month - 1];
}

bool isValidDate(int year, unsigned month, unsigned day) {
  return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

// Howard Hinnant's days_from_civil and civil_from_days.
std::int64_t dayNumber(CalendarDate date) {
  // Years are counted from March, which puts the leap day last: January and February belong to the
  // year before. 1970-01-01 gives y 1969, era 4, yearOfEra 369, dayOfYear 306, and in the end 0.
  const std::int64_t y = static_cast<std::int64_t>(date.year) - (date.month <= 2 ? 1 : 0);
  // Division truncates toward zero, so a negative year is shifted first to round down: -1 gives
  // era -1 and yearOfEra 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t m = date.month;
  const std::int64_t dayOfYear = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + date.day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

CalendarDate dateOfDayNumber(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t dayOfEra = z - era * 146097;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t mp = (5 * dayOfYear + 2) / 153;
  const auto day = static_cast<unsigned>(dayOfYear - (153 * mp + 2) / 5 + 1);
  // `mp` counts months from March as 0, so 10 and 11 are January and February of the next calendar
  // year.
  const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  const auto year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

CalendarDate addDays(CalendarDate date, std::int64_t days) {
  return dateOfDayNumber(dayNumber(date) + days);
}

unsigned isoWeekday(CalendarDate date) {
  // 1970-01-01 was a Thursday.
  const std::int64_t n = dayNumber(date);
  // The second `+ 7) % 7` keeps days before 1970 in 0-6: for 1969-12-28, n is -4, the remainder
  // -1, and the result 6, a Sunday.
  const std::int64_t fromMonday = ((n + 3) % 7 + 7) % 7;
  return static_cast<unsigned>(fromMonday + 1);
}

IsoWeek isoWeekOf(CalendarDate date) {
  // The week belongs to the year of its Thursday.
  const CalendarDate thursday = addDays(date, 4 - static_cast<std::int64_t>(isoWeekday(date)));
  const std::int64_t firstOfYear = dayNumber({thursday.year, 1, 1});
  // 2027-01-01 is a Friday; its Thursday, 2026-12-31, is 364 days after 1 January, which gives
  // week 53 of 2026.
  const auto week = static_cast<unsigned>((dayNumber(thursday) - firstOfYear) / 7 + 1);
  return {thursday.year, week};
}

namespace {

// The casts through unsigned char keep a byte above 7Fh from sign-extending over the other
// letters.
constexpr std::uint32_t packed(char a, char b, char c) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<unsigned char>(c);
}

}  // namespace

unsigned monthOfAbbreviation(std::string_view name) {
  static constexpr std::array<std::uint32_t, 12> months{
      packed('j', 'a', 'n'), packed('f', 'e', 'b'), packed('m', 'a', 'r'), packed('a', 'p', 'r'),
      packed('m', 'a', 'y'), packed('j', 'u', 'n'), packed('j', 'u', 'l'), packed('a', 'u', 'g'),
      packed('s', 'e', 'p'), packed('o', 'c', 't'), packed('n', 'o', 'v'), packed('d', 'e', 'c')};
  if (name.size() != 3) return 0;
  // Or-ing 20h folds the letters to lower case and makes nothing else a lower-case letter.
  const std::uint32_t key =
      packed(static_cast<char>(name[0] | 0x20), static_cast<char>(name[1] | 0x20),
             static_cast<char>(name[2] | 0x20));
  for (std::size_t i = 0; i < months.size(); ++i)
    if (months[i] == key) return static_cast<unsigned>(i + 1);
  return 0;
}

std::string dateText(CalendarDate date) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", date.year, date.month, date.day);
  return buffer;
}

std::string dateTimeText(CalendarDate date, std::uint32_t seconds) {
  char buffer[48];
  // 20004 seconds give 05:33:24.
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02u:%02u:%02u", date.year, date.month,
                date.day, seconds / 3600, seconds / 60 % 60, seconds % 60);
  return buffer;
}

}  // namespace korvex::stats
