#pragma once

// When the entries shown were written: the first and last date among them, how many of them
// are dated, and, where a period was chosen, the entries left out for having no date. With
// periods asked for, the figures period by period. The memory is that of the periods.

#include <cstdint>
#include <optional>

#include "stats/calendar.h"
#include "stats/date_selection.h"
#include "stats/period_figures.h"

namespace korvex::stats {

struct TimeFigures {
  std::uint64_t dated = 0;
  std::uint64_t undated = 0;
  std::optional<CalendarDate> first;
  std::optional<CalendarDate> last;
  // The period chosen (none chosen: any()); entries outside it are not shown.
  DateSelection selection;
  std::uint64_t leftOutUndated = 0;
  std::optional<PeriodTable> periods;

  void count(const std::optional<CalendarDate>& date) {
    if (!date) {
      ++undated;
      return;
    }
    ++dated;
    if (!first || *date < *first) first = date;
    if (!last || *date > *last) last = date;
  }
};

// "2026-12-01 to 2026-12-21", "2026-12-21", or "no dated entries".
std::string coveredText(const TimeFigures& time);
// "120 of 125 entries (96.0%)".
std::string datedText(const TimeFigures& time);

}  // namespace korvex::stats
