#pragma once

// The dates a run is asked about: --since DATE, --until DATE (both inclusive) and --day DATE,
// where DATE is YYYY-MM-DD, "today", "yesterday" or "-Nd" (N days before today).

#include <optional>
#include <string>
#include <string_view>

#include "stats/calendar.h"

namespace korvex::stats {

struct DateWord {
  std::optional<CalendarDate> date;
  std::string problem;  // without a date: what is wrong with the word, in words
};

// `option` names the option in the problem ("--since").
DateWord readDateWord(std::string_view word, CalendarDate today, std::string_view option);

struct DateSelection {
  std::optional<CalendarDate> since;
  std::optional<CalendarDate> until;

  bool any() const { return since || until; }
  bool holds(CalendarDate date) const {
    return (!since || date >= *since) && (!until || date <= *until);
  }
};

}  // namespace korvex::stats
