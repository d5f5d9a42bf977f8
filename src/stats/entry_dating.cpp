#include "stats/entry_dating.h"

namespace korvex::stats {

namespace {

constexpr std::uint32_t midnightStep = 2 * 3600;

// The latest year in which month/day exists and is not after `limit`.
std::optional<int> latestYearNotAfter(unsigned month, unsigned day, CalendarDate limit) {
  int year = limit.year;
  if (month > limit.month || (month == limit.month && day > limit.day)) --year;
  // 29 February waits at most eight years for a leap year (1896 to 1904).
  for (int tries = 0; tries < 9; ++tries, --year)
    if (isValidDate(year, month, day)) return year;
  return std::nullopt;
}

}  // namespace

void EntryDating::startFile(YearSource years, bool continuesOlder) {
  years_ = years;
  if (continuesOlder) return;
  lines_ = LineDates();
  date_.reset();
  reference_ = 0;
  year_.reset();
  month_ = 0;
}

std::optional<int> EntryDating::yearOf(const LineDate& date) const {
  if (date.year) return date.year;
  if (year_) return month_ != 0 && date.month < month_ ? *year_ + 1 : *year_;
  if (years_.year) return years_.year;
  if (years_.notAfter) return latestYearNotAfter(date.month, date.day, *years_.notAfter);
  return std::nullopt;
}

void EntryDating::settle(CalendarDate date, std::uint32_t seconds) {
  date_ = date;
  reference_ = seconds;
  year_ = date.year;
  month_ = date.month;
}

void EntryDating::line(std::string_view text) {
  const auto dated = lines_.next(text);
  if (!dated) return;
  // Most dated lines fall on the day of the one before them.
  if (date_ && dated->month == date_->month && dated->day == date_->day &&
      (!dated->year || *dated->year == date_->year)) {
    reference_ = dated->seconds.value_or(0);
    return;
  }
  const auto year = yearOf(*dated);
  if (!year || !isValidDate(*year, dated->month, dated->day)) return;
  settle({*year, dated->month, dated->day}, dated->seconds.value_or(0));
}

std::optional<EntryDate> EntryDating::entry(std::optional<std::string_view> stamp) {
  if (!date_) return std::nullopt;
  const auto seconds = stamp ? secondsOfStamp(*stamp) : std::nullopt;
  if (!seconds) return EntryDate{*date_, std::nullopt};
  CalendarDate date = *date_;
  if (*seconds + midnightStep < reference_) date = addDays(date, 1);
  settle(date, *seconds);
  return EntryDate{date, seconds};
}

}  // namespace korvex::stats
