#pragma once

// Gives each entry of a log its date from the mailer's dated lines around it, fed the lines in
// the order they are read:
// - an entry takes the date of the last dated line before it in its file; the first file of a
//   rotation set starts afresh, each newer one from the older file's last date;
// - an entry whose time of day is more than 2 hours earlier than the last dated line's (or the
//   previous entry's, with no dated line between them) comes after midnight: the next day; a
//   smaller step back (summer time ending, a clock set back) is the same day;
// - a date written without a year takes the last day header's year, else the year that makes it
//   the latest such date not after the file's modification date (for standard input, today, or
//   the year given); within a file, a month that goes back (December to January) starts the
//   next year;
// - an entry that nothing before it dates has no date: never a guessed one.
// The state is a few numbers, whatever the log's size.

#include <cstdint>
#include <optional>
#include <string_view>

#include "stats/calendar.h"
#include "stats/dated_line.h"

namespace korvex::stats {

// Where a file's first date without a year gets its year.
struct YearSource {
  // The year that makes the date the latest one not after this day: the file's modification
  // date, or today for standard input.
  std::optional<CalendarDate> notAfter;
  // A year given outright (for standard input), taken before `notAfter`.
  std::optional<int> year;
};

struct EntryDate {
  CalendarDate date;
  std::optional<std::uint32_t> seconds;  // since midnight; none for an entry without a stamp
};

class EntryDating {
 public:
  // A file begins. `continuesOlder`: it is the next newer file of the rotation set whose older
  // file was read just before it.
  void startFile(YearSource years, bool continuesOlder);
  // A line of the file that is no part of an entry; true when it dates what follows.
  bool line(std::string_view text);
  // The lines of the file between two entries at once (whole lines, each ending in LF but perhaps
  // the last; a CR before an LF is no part of the line), in the time of the few lines that count:
  // the last dated line, and the last day header before it, which gives its year. It dates the
  // entries after it as line() given each line in turn does wherever the months of the block's
  // dated lines do not go back and forth, the rest of the block is never looked at: a block of
  // mailer's lines costs a look at its last lines and a search for dashes.
  void block(std::string_view block);
  // The next entry, by its first time stamp "hh:mm:ss" (none where it has none).
  std::optional<EntryDate> entry(std::optional<std::string_view> stamp);

 private:
  // A dated line's date taken; false when it gives none (no year for it, 29 February of a year
  // that has none).
  bool take(const LineDate& dated);
  std::optional<int> yearOf(const LineDate& date) const;
  void settle(CalendarDate date, std::uint32_t seconds);

  YearSource years_;
  LineDates lines_;
  std::optional<CalendarDate> date_;  // the date the next entry starts from
  std::uint32_t reference_ = 0;       // the time of day the next entry is compared with
  std::optional<int> year_;           // the year of the last date
  unsigned month_ = 0;                // the month of the last date, 0 before the first
};

}  // namespace korvex::stats
