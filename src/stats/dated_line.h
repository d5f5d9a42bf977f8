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

// The seconds since midnight of a time stamp "hh:mm:ss"; none for anything else.
std::optional<std::uint32_t> secondsOfStamp(std::string_view stamp);

}  // namespace korvex::stats
