#include "stats/dated_line.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "stats/calendar.h"

namespace korvex::stats {

namespace {

// Every line of a log passes here: the forms are read by position, with a look at the first
// byte to pick the one form it can be.

bool isDigit(char c) {
  return static_cast<unsigned char>(c - '0') < 10;
}
bool isLetter(char c) {
  return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}
unsigned digitAt(std::string_view s, std::size_t at) {
  return static_cast<unsigned>(s[at] - '0');
}
bool blankAt(std::string_view s, std::size_t at) {
  return at < s.size() && s[at] == ' ';
}

// The date or time ends the line or is followed by a blank.
bool endsWordAt(std::string_view s, std::size_t at) {
  return at == s.size() || s[at] == ' ' || s[at] == '\t';
}

// The helpers below answer `none` for "not there": an std::optional of a number returned from
// them costs a stalled store and load on every line.
constexpr unsigned none = ~0u;

// Two digits at `at`.
unsigned twoDigitsAt(std::string_view s, std::size_t at) {
  if (at + 2 > s.size() || !isDigit(s[at]) || !isDigit(s[at + 1])) return none;
  return digitAt(s, at) * 10 + digitAt(s, at + 1);
}

// hh:mm:ss at `at`, in seconds since midnight.
unsigned timeAt(std::string_view s, std::size_t at) {
  if (at + 8 > s.size()) return none;
  if constexpr (std::endian::native == std::endian::little) {
    // All eight bytes at once: each one 30h-3Fh, the digits' low halves 0-9, the colons' Ah.
    std::uint64_t word = 0;
    std::memcpy(&word, s.data() + at, 8);
    constexpr std::uint64_t digits = 0xFFFF00FFFF00FFFF;  // bytes 0, 1, 3, 4, 6 and 7
    const std::uint64_t low = word & 0x0F0F0F0F0F0F0F0F;
    if ((word & 0xF0F0F0F0F0F0F0F0) != 0x3030303030303030 ||
        ((low + 0x0606060606060606) & 0x1010101010101010 & digits) != 0 ||
        (low & ~digits) != 0x00000A00000A0000)
      return none;
    // Each byte times ten plus the next: the hours, minutes and seconds land in bytes 0, 3 and
    // 6 (no byte carries into the next, since none is above 9 * 10 + 10).
    const std::uint64_t pairs = low * 10 + (low >> 8);
    const auto hours = static_cast<unsigned>(pairs & 0xFF);
    const auto minutes = static_cast<unsigned>(pairs >> 24 & 0xFF);
    const auto seconds = static_cast<unsigned>(pairs >> 48 & 0xFF);
    if (hours > 23 || minutes > 59 || seconds > 60) return none;
    return hours * 3600 + minutes * 60 + seconds;
  } else {
    if (s[at + 2] != ':' || s[at + 5] != ':') return none;
    const unsigned hours = twoDigitsAt(s, at);
    const unsigned minutes = twoDigitsAt(s, at + 3);
    const unsigned seconds = twoDigitsAt(s, at + 6);
    if (hours > 23 || minutes > 59 || seconds > 60) return none;  // `none` is above them all
    return hours * 3600 + minutes * 60 + seconds;
  }
}

// Three letters at `at` naming a month, 1-12; 0 for anything else.
unsigned monthAt(std::string_view s, std::size_t at) {
  if (at + 3 > s.size()) return 0;
  return monthOfAbbreviation(s.substr(at, 3));
}

// A day of the month at `at`, written "1", " 1" or "01", followed by a blank: the day and the
// position of that blank.
struct DayAt {
  unsigned day;  // 0: no day
  std::size_t blank;
};
DayAt dayAt(std::string_view s, std::size_t at) {
  if (blankAt(s, at)) ++at;
  if (at >= s.size() || !isDigit(s[at])) return {0, 0};
  unsigned day = digitAt(s, at++);
  if (at < s.size() && isDigit(s[at])) day = day * 10 + digitAt(s, at++);
  if (!blankAt(s, at) || day > 31) return {0, 0};
  return {day, at};
}

// A day the calendar has; without a year (0), 29 February counts (a leap year may be meant).
bool plausible(int year, unsigned month, unsigned day) {
  if (year != 0) return isValidDate(year, month, day);
  return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(2000, month);
}

// The forms below fill in the caller's LineDate, which is the result itself: a LineDate built
// aside and copied costs a stalled store and load on every dated line. A year of 0 and seconds of
// `none` are not written.
bool fill(LineDate& date, LineDate::Form form, int year, unsigned month, unsigned day,
          unsigned seconds) {
  if (!plausible(year, month, day)) return false;
  date.form = form;
  if (year != 0) date.year = year;
  date.month = month;
  date.day = day;
  if (seconds != none) date.seconds = seconds;
  return true;
}

// "DD Mon hh:mm:ss" at `at`, as the Bink style writes it after its severity character.
bool dayMonthTime(std::string_view s, std::size_t at, LineDate::Form form, LineDate& date) {
  const DayAt day = dayAt(s, at);
  if (day.day == 0) return false;
  const unsigned month = monthAt(s, day.blank + 1);
  if (month == 0 || !blankAt(s, day.blank + 4)) return false;
  const unsigned seconds = timeAt(s, day.blank + 5);
  if (seconds == none || !endsWordAt(s, day.blank + 13)) return false;
  return fill(date, form, 0, month, day.day, seconds);
}

// "+ 21 Dec 05:33:24 ..." or "  21 Dec 05:33:24 ...": a severity character or a blank first.
bool isSeverity(char c) {
  return c == ' ' || (c > ' ' && c < 0x7F && !isLetter(c) && !isDigit(c));
}

bool binkDate(std::string_view s, LineDate& date) {
  if (!isSeverity(s[0]) || !blankAt(s, 1)) return false;
  return dayMonthTime(s, 2, LineDate::Form::bink, date);
}

bool isWeekdayAt(std::string_view s, std::size_t at) {
  static constexpr std::array<std::string_view, 7> days{"mon", "tue", "wed", "thu",
                                                        "fri", "sat", "sun"};
  if (at + 3 > s.size()) return false;
  for (const std::string_view day : days) {
    bool same = true;
    for (std::size_t i = 0; i < 3; ++i) same = same && (s[at + i] | 0x20) == day[i];
    if (same) return true;
  }
  return false;
}

// "----------  Mon 21 Dec 26, BinkleyTerm 2.60".
bool dayHeaderDate(std::string_view s, LineDate& date) {
  std::size_t at = 0;
  while (at < s.size() && s[at] == '-') ++at;
  if (!blankAt(s, at)) return false;
  while (blankAt(s, at)) ++at;
  if (!isWeekdayAt(s, at) || !blankAt(s, at + 3)) return false;
  const DayAt day = dayAt(s, at + 4);
  if (day.day == 0) return false;
  const unsigned month = monthAt(s, day.blank + 1);
  if (month == 0 || !blankAt(s, day.blank + 4)) return false;
  at = day.blank + 5;
  std::size_t count = 0;
  int year = 0;
  while (at < s.size() && isDigit(s[at]) && count < 5) {
    year = year * 10 + static_cast<int>(digitAt(s, at++));
    ++count;
  }
  // Two digits: 70-99 are 19xx, the rest 20xx; three: years since 1900; four as written.
  if (count == 2)
    year += year >= 70 ? 1900 : 2000;
  else if (count == 3)
    year += 1900;
  else if (count != 4 || year == 0)  // the calendar has no year 0
    return false;
  return fill(date, LineDate::Form::dayHeader, year, month, day.day, none);
}

// "Dec 21 05:33:24 ...", "Dec  1 05:33:24 ...".
bool syslogDate(std::string_view s, LineDate& date) {
  const unsigned month = monthAt(s, 0);
  if (month == 0 || !blankAt(s, 3)) return false;
  const DayAt day = dayAt(s, 4);
  if (day.day == 0) return false;
  const unsigned seconds = timeAt(s, day.blank + 1);
  if (seconds == none || !endsWordAt(s, day.blank + 9)) return false;
  return fill(date, LineDate::Form::syslog, 0, month, day.day, seconds);
}

// After an ISO time at `at`: a fraction of a second and a zone, read past, and the end of the
// word.
bool isoTailEnds(std::string_view s, std::size_t at) {
  if (at < s.size() && (s[at] == '.' || s[at] == ',')) {
    const std::size_t first = ++at;
    while (at < s.size() && isDigit(s[at]) && at - first < 9) ++at;
    if (at == first) return false;
  }
  if (at < s.size() && s[at] == 'Z') {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    if (twoDigitsAt(s, at + 1) == none) return false;
    at += 3;
    if (at < s.size() && s[at] == ':') {
      if (twoDigitsAt(s, at + 1) == none) return false;
      at += 3;
    } else if (twoDigitsAt(s, at) != none) {
      at += 2;
    }
  }
  return endsWordAt(s, at);
}

// "2026-12-21 05:33:24", "2026-12-21T05:33:24.123+01:00", "...Z".
bool isoDate(std::string_view s, LineDate& date) {
  if (s.size() < 19 || s[4] != '-' || s[7] != '-' || (s[10] != ' ' && s[10] != 'T')) return false;
  const unsigned century = twoDigitsAt(s, 0);
  const unsigned year = twoDigitsAt(s, 2);
  const unsigned month = twoDigitsAt(s, 5);
  const unsigned day = twoDigitsAt(s, 8);
  const unsigned seconds = timeAt(s, 11);
  if (century == none || year == none || month == none || day == none || seconds == none ||
      century + year == 0)  // the calendar has no year 0
    return false;
  if (!isoTailEnds(s, 19)) return false;
  return fill(date, LineDate::Form::iso, static_cast<int>(century * 100 + year), month, day,
              seconds);
}

}  // namespace

std::optional<std::uint32_t> secondsOfStamp(std::string_view stamp) {
  if (stamp.size() != 8) return std::nullopt;
  const unsigned seconds = timeAt(stamp, 0);
  if (seconds == none) return std::nullopt;
  return seconds;
}

namespace {

bool readLine(std::string_view line, LineDate& date) {
  if (line.empty()) return false;
  const char first = line[0];
  if (isDigit(first)) return isoDate(line, date);
  if (isLetter(first)) return syslogDate(line, date);
  return (first == '-' && dayHeaderDate(line, date)) || binkDate(line, date);
}

}  // namespace

// Each result is filled in where it is returned, never copied: see fill().
std::optional<LineDate> dateOfLine(std::string_view line) {
  std::optional<LineDate> date(std::in_place);
  if (!readLine(line, *date)) date.reset();
  return date;
}

bool LineDates::beginsLikeTheLast(std::string_view line) const {
  const std::size_t length = timeAt_ - sameFrom_;
  if (line.size() >= sameFrom_ + 16) {
    // Two words compared under a mask: no call to memcmp on every line.
    std::array<std::uint64_t, 2> words{};
    std::memcpy(words.data(), line.data() + sameFrom_, 16);
    return ((words[0] ^ sameWords_[0]) & sameMask_[0]) == 0 &&
           ((words[1] ^ sameWords_[1]) & sameMask_[1]) == 0;
  }
  return line.compare(sameFrom_, length, sameBytes_.data(), length) == 0;
}

std::optional<LineDate> LineDates::next(std::string_view line) {
  std::optional<LineDate> date(std::in_place);
  if (last_ && line.size() >= timeAt_ + 8 && beginsLikeTheLast(line) &&
      (last_->form != LineDate::Form::bink || isSeverity(line[0]))) {
    const unsigned seconds = timeAt(line, timeAt_);
    const bool ends = last_->form == LineDate::Form::iso ? isoTailEnds(line, timeAt_ + 8)
                                                         : endsWordAt(line, timeAt_ + 8);
    if (seconds != none && ends) {
      *date = *last_;
      date->seconds = seconds;
      return date;
    }
  }
  if (!readLine(line, *date)) {
    date.reset();
    return date;
  }
  switch (date->form) {
    case LineDate::Form::bink:
      sameFrom_ = 1;
      timeAt_ = dayAt(line, 2).blank + 5;
      break;
    case LineDate::Form::syslog:
      sameFrom_ = 0;
      timeAt_ = dayAt(line, 4).blank + 1;
      break;
    case LineDate::Form::iso:
      sameFrom_ = 0;
      timeAt_ = 11;
      break;
    case LineDate::Form::dayHeader:
      last_.reset();  // no time to compare
      return date;
  }
  const std::size_t length = timeAt_ - sameFrom_;
  sameBytes_.fill(0);
  line.copy(sameBytes_.data(), length, sameFrom_);
  std::array<unsigned char, 16> mask{};
  std::fill_n(mask.begin(), length, 0xFF);
  std::memcpy(sameWords_.data(), sameBytes_.data(), 16);
  std::memcpy(sameMask_.data(), mask.data(), 16);
  last_ = date;
  return date;
}

}  // namespace korvex::stats
