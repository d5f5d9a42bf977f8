#pragma once

// The digest for mail: the chosen period beside the seven days before it, figure by figure,
// with the period's top reasons and the alarms that hold. Plain text, every byte from the log
// shown inert.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stats/alerts.h"
#include "stats/date_selection.h"
#include "stats/period_figures.h"

namespace korvex::stats {

// The period a digest covers: the selection given, or yesterday without one.
DateSelection digestPeriod(const DateSelection& given, CalendarDate today);
// The seven days before a period's first day.
DateSelection sevenDaysBefore(CalendarDate first);
// "2026-12-21", "2026-12-14 to 2026-12-20", "since 2026-12-01", "until 2026-12-01", or
// "the whole log".
std::string selectionText(const DateSelection& selection);
// The same after a noun: "in 2026-12-21", "in 2026-12-14 to 2026-12-20", "since 2026-12-01".
std::string selectionPlace(const DateSelection& selection);
// Days in a bounded selection; 0 for an open one.
std::uint32_t daysIn(const DateSelection& selection);

struct DigestColumn {
  DateSelection dates;
  PeriodFigures figures;
};

struct DigestInput {
  DigestColumn period;
  DigestColumn before;
  // The period's reasons, largest first, as shown (merged spellings), with their counts.
  std::vector<std::pair<std::string, std::uint64_t>> topReasons;
  // The crossings of the --alert conditions over the period; none without --alert.
  std::optional<std::vector<AlertCrossing>> alerts;
};

// `utf8`: the reader's character set is UTF-8 (code page 437 glyphs for bytes beyond ASCII).
std::string digestText(const DigestInput& input, bool utf8);

}  // namespace korvex::stats
