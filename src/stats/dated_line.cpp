#include "stats/dated_line.h"

#include <array>

#include "stats/calendar.h"

namespace korvex::stats {

namespace {

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A cursor over the line's first bytes.
class Cursor {
 public:
  explicit Cursor(std::string_view line) : line_(line) {}

  bool atEnd() const { return at_ == line_.size(); }
  std::string_view rest() const { return line_.substr(at_); }
  char peek() const { return atEnd() ? '\0' : line_[at_]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  std::size_t takeWhile(char c) {
    const std::size_t from = at_;
    while (take(c)) {
    }
    return at_ - from;
  }

  // Exactly `count` digits.
  std::optional<unsigned> digits(std::size_t count) {
    if (line_.size() - at_ < count) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char c = line_[at_ + i];
      if (!isDigit(c)) return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    at_ += count;
    return value;
  }

  // From `least` to `most` digits, as many as there are.
  std::optional<unsigned> digitRun(std::size_t least, std::size_t most, std::size_t& count) {
    count = 0;
    while (count < most && at_ + count < line_.size() && isDigit(line_[at_ + count])) ++count;
    if (count < least || (at_ + count < line_.size() && isDigit(line_[at_ + count])))
      return std::nullopt;
    return digits(count);
  }

  // A day of the month written "1", " 1" or "01" (the caller has taken the blank before it).
  std::optional<unsigned> day() {
    take(' ');
    std::size_t count = 0;
    const auto value = digitRun(1, 2, count);
    if (!value || *value < 1 || *value > 31) return std::nullopt;
    return value;
  }

  // Three letters naming a month.
  unsigned month() {
    if (line_.size() - at_ < 3) return 0;
    const unsigned month = monthOfAbbreviation(line_.substr(at_, 3));
    if (month != 0) at_ += 3;
    return month;
  }

  bool letters(std::size_t count) {
    if (line_.size() - at_ < count) return false;
    for (std::size_t i = 0; i < count; ++i)
      if (!isLetter(line_[at_ + i])) return false;
    at_ += count;
    return true;
  }

  // hh:mm:ss
  std::optional<std::uint32_t> time() {
    const auto hours = digits(2);
    if (!hours || *hours > 23 || !take(':')) return std::nullopt;
    const auto minutes = digits(2);
    if (!minutes || *minutes > 59 || !take(':')) return std::nullopt;
    const auto seconds = digits(2);
    if (!seconds || *seconds > 60) return std::nullopt;
    return *hours * 3600 + *minutes * 60 + *seconds;
  }

  // The date or time ends the line or is followed by a blank.
  bool endsWord() const { return atEnd() || peek() == ' ' || peek() == '\t'; }

 private:
  std::string_view line_;
  std::size_t at_ = 0;
};

bool plausibleDay(const LineDate& date) {
  if (date.year) return isValidDate(*date.year, date.month, date.day);
  return date.day <= daysInMonth(2000, date.month);  // 29 February may be a leap year's
}

std::optional<LineDate> checked(const LineDate& date) {
  if (!plausibleDay(date)) return std::nullopt;
  return date;
}

// "+ 21 Dec 05:33:24 ..." or "  21 Dec 05:33:24 ...".
std::optional<LineDate> binkDate(std::string_view line) {
  if (line.size() < 2) return std::nullopt;
  const char severity = line[0];
  const bool markOrBlank = severity == ' ' || (severity > ' ' && severity < 0x7F &&
                                               !isLetter(severity) && !isDigit(severity));
  if (!markOrBlank || line[1] != ' ') return std::nullopt;
  Cursor at(line.substr(2));
  LineDate date;
  date.form = LineDate::Form::bink;
  const auto day = at.day();
  if (!day || !at.take(' ')) return std::nullopt;
  date.day = *day;
  date.month = at.month();
  if (date.month == 0 || !at.take(' ')) return std::nullopt;
  date.seconds = at.time();
  if (!date.seconds || !at.endsWord()) return std::nullopt;
  return checked(date);
}

bool isWeekdayName(std::string_view name) {
  static constexpr std::array<std::string_view, 7> days{"mon", "tue", "wed", "thu",
                                                        "fri", "sat", "sun"};
  std::array<char, 3> lower{};
  for (std::size_t i = 0; i < 3; ++i)
    lower[i] = static_cast<char>(name[i] | 0x20);  // the caller checked they are letters
  const std::string_view folded(lower.data(), lower.size());
  for (const std::string_view day : days)
    if (day == folded) return true;
  return false;
}

int fullYear(unsigned digits, std::size_t count) {
  const auto value = static_cast<int>(digits);
  if (count == 2) return value >= 70 ? 1900 + value : 2000 + value;
  if (count == 3) return 1900 + value;
  return value;
}

// "----------  Mon 21 Dec 26, BinkleyTerm 2.60".
std::optional<LineDate> dayHeaderDate(std::string_view line) {
  Cursor at(line);
  if (at.takeWhile('-') == 0 || at.takeWhile(' ') == 0) return std::nullopt;
  const std::string_view weekday = at.rest().substr(0, 3);
  if (!at.letters(3) || !isWeekdayName(weekday) || !at.take(' ')) return std::nullopt;
  LineDate date;
  date.form = LineDate::Form::dayHeader;
  const auto day = at.day();
  if (!day || !at.take(' ')) return std::nullopt;
  date.day = *day;
  date.month = at.month();
  if (date.month == 0 || !at.take(' ')) return std::nullopt;
  std::size_t count = 0;
  const auto year = at.digitRun(2, 4, count);
  if (!year) return std::nullopt;
  date.year = fullYear(*year, count);
  return checked(date);
}

// "Dec 21 05:33:24 ...", "Dec  1 05:33:24 ...".
std::optional<LineDate> syslogDate(std::string_view line) {
  Cursor at(line);
  LineDate date;
  date.form = LineDate::Form::syslog;
  date.month = at.month();
  if (date.month == 0 || !at.take(' ')) return std::nullopt;
  const auto day = at.day();
  if (!day || !at.take(' ')) return std::nullopt;
  date.day = *day;
  date.seconds = at.time();
  if (!date.seconds || !at.endsWord()) return std::nullopt;
  return checked(date);
}

// "2026-12-21 05:33:24", "2026-12-21T05:33:24.123+01:00", "...Z".
std::optional<LineDate> isoDate(std::string_view line) {
  Cursor at(line);
  LineDate date;
  date.form = LineDate::Form::iso;
  const auto year = at.digits(4);
  if (!year || !at.take('-')) return std::nullopt;
  const auto month = at.digits(2);
  if (!month || !at.take('-')) return std::nullopt;
  const auto day = at.digits(2);
  if (!day || !(at.take(' ') || at.take('T'))) return std::nullopt;
  date.year = static_cast<int>(*year);
  date.month = *month;
  date.day = *day;
  date.seconds = at.time();
  if (!date.seconds) return std::nullopt;
  if (at.take('.') || at.take(',')) {
    std::size_t count = 0;
    if (!at.digitRun(1, 9, count)) return std::nullopt;
  }
  if (!at.take('Z') && (at.take('+') || at.take('-'))) {
    if (!at.digits(2)) return std::nullopt;
    const bool colon = at.take(':');
    if (!at.digits(2) && colon) return std::nullopt;
  }
  if (!at.endsWord()) return std::nullopt;
  return checked(date);
}

}  // namespace

std::optional<std::uint32_t> secondsOfStamp(std::string_view stamp) {
  Cursor at(stamp);
  const auto seconds = at.time();
  if (!seconds || !at.atEnd()) return std::nullopt;
  return seconds;
}

std::optional<LineDate> dateOfLine(std::string_view line) {
  if (line.empty()) return std::nullopt;
  const char first = line[0];
  if (isDigit(first)) return isoDate(line);
  if (isLetter(first)) return syslogDate(line);
  if (first == '-') {
    if (auto header = dayHeaderDate(line)) return header;
  }
  return binkDate(line);
}

}  // namespace korvex::stats
