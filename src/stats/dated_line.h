#pragma once

// Reads the date a mailer's line begins with, in the forms mailers and the system write:
//   Bink style     "+ 21 Dec 05:33:24 [30287] call to 2:5020/1@fidonet" (a severity character
//                  or a blank first), as binkd and the BinkleyTerm-style mailers write
//   day header     "----------  Mon 21 Dec 26, BinkleyTerm 2.60", the only one with a year
//                  (two digits: 70-99 are 19xx, the rest 20xx; three: years since 1900)
//   syslog         "Dec 21 05:33:24 node binkd[13]: ..."
//   ISO 8601       "2026-12-21 05:33:24 ...", "2026-12-21T05:33:24.123+01:00 ..."
// The day may be written "1", " 1" or "01", the month in any letter case. A fraction of a second
// and a zone are read past: the time is the log's local time as written. One look at the line's
// first few bytes, without allocating.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvex::stats {

struct LineDate {
  enum class Form { bink, dayHeader, syslog, iso };
  Form form = Form::bink;
  std::optional<int> year;  // day headers and ISO dates only
  unsigned month = 1;
  unsigned day = 1;
  std::optional<std::uint32_t> seconds;  // since midnight; a day header has none
};

std::optional<LineDate> dateOfLine(std::string_view line);

// False for a line that cannot begin with a date in any of the forms, by its first bytes alone
// (most undated mailer's lines, "+ 05:33:24 ..." and "  05:33:24 ...": a Bink-style date has a
// month's letter at the fifth, sixth or seventh byte, after "+ 1 ", "+ 21 " or "+  21 "); true
// for every dated line and some others.
inline bool mayBeDated(std::string_view line) {
  if (line.empty()) return false;
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const char first = line[0];
  if (first == '-' || letter(first) || (first >= '0' && first <= '9')) return true;
  return line.size() > 6 && (letter(line[4]) || letter(line[5]) || letter(line[6]));
}

// The dates of a log's lines, one line after the other, as dateOfLine reads them. A line that
// begins with the same bytes as the last dated line up to its time (the same day in the same
// form, "+ 21 Dec 05:33:30" after "  21 Dec 05:33:24") costs a look at its time alone.
class LineDates {
 public:
  std::optional<LineDate> next(std::string_view line);

 private:
  bool beginsLikeTheLast(std::string_view line) const;

  std::optional<LineDate> last_;      // the last dated line with a time
  std::array<char, 16> sameBytes_{};  // its bytes from sameFrom_ up to its time
  std::size_t sameFrom_ = 0;          // 1 for the Bink style, whose first byte is its severity
  std::size_t timeAt_ = 0;
  // The same bytes as two words, and the mask of the bytes that count.
  std::array<std::uint64_t, 2> sameWords_{};
  std::array<std::uint64_t, 2> sameMask_{};
};

// The seconds since midnight of a time stamp "hh:mm:ss"; none for anything else.
std::optional<std::uint32_t> secondsOfStamp(std::string_view stamp);

}  // namespace korvex::stats
