#include "stats/entry_dating.h"

#include <cstring>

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

bool EntryDating::line(std::string_view text) {
  const auto dated = lines_.next(text);
  return dated && take(*dated);
}

bool EntryDating::take(const LineDate& dated) {
  // Most dated lines fall on the day of the one before them.
  if (date_ && dated.month == date_->month && dated.day == date_->day &&
      (!dated.year || *dated.year == date_->year)) {
    reference_ = dated.seconds.value_or(0);
    return true;
  }
  const auto year = yearOf(dated);
  if (!year || !isValidDate(*year, dated.month, dated.day)) return false;
  settle({*year, dated.month, dated.day}, dated.seconds.value_or(0));
  return true;
}

namespace {

std::string_view withoutCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The start of the line of `block` that ends at `end` (its LF or the block's end).
std::size_t lineStartBefore(std::string_view block, std::size_t end) {
  if (end == 0) return 0;
  // The C library's search backwards goes a vector at a time; rfind a byte at a time.
  const void* lf = ::memrchr(block.data(), '\n', end);
  return lf == nullptr ? 0
                       : static_cast<std::size_t>(static_cast<const char*>(lf) - block.data()) + 1;
}

// The last day header among the lines of `lines`, found by the dashes it begins with, which
// other lines seldom hold at all.
std::optional<std::string_view> lastDayHeader(std::string_view lines) {
  std::optional<std::string_view> header;
  std::size_t at = 0;
  while (at < lines.size()) {
    const void* dash = std::memchr(lines.data() + at, '-', lines.size() - at);
    if (dash == nullptr) break;
    const auto found = static_cast<std::size_t>(static_cast<const char*>(dash) - lines.data());
    std::size_t end = lines.find('\n', found);
    if (end == std::string_view::npos) end = lines.size();
    if (found == 0 || lines[found - 1] == '\n') {
      const std::string_view text = withoutCr(lines.substr(found, end - found));
      const auto date = dateOfLine(text);
      if (date && date->form == LineDate::Form::dayHeader) header = text;
    }
    at = end;
  }
  return header;
}

}  // namespace

void EntryDating::block(std::string_view block) {
  std::size_t end = block.size();
  if (end > 0 && block[end - 1] == '\n') --end;
  // Most blocks end with the blank line KORVEX writes before its header, which holds no date:
  // passed over in place.
  constexpr std::size_t blankLine = 2;  // a blank and a CR at most
  for (std::size_t at = end; at > 0 && end - at <= blankLine; --at) {
    const char c = block[at - 1];
    if (c == '\n') {
      end = at - 1;
      break;
    }
    if (c != ' ' && c != '\r') break;
  }
  bool headerTaken = false;  // looked for once, so that the block is read in linear time
  while (true) {
    const std::size_t start = lineStartBefore(block, end);
    const std::string_view text = withoutCr(block.substr(start, end - start));
    // A dated line that gives no date (29 February of a year that has none) leaves the search
    // going on before it.
    if (const auto dated = mayBeDated(text) ? lines_.next(text) : std::nullopt) {
      // A day header matters only to a new day: most blocks are never searched for one.
      const bool sameDay = date_ && dated->month == date_->month && dated->day == date_->day;
      if (!dated->year && !headerTaken && !sameDay) {
        headerTaken = true;
        if (const auto header = lastDayHeader(block.substr(0, start))) line(*header);
      }
      if (take(*dated)) return;
    }
    if (start == 0) return;
    end = start - 1;
  }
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
