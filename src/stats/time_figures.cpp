/*
 * Words the range of dates and the dated share of the entries as short phrases.
 */
#include "stats/time_figures.h"

#include "stats/summary_text.h"

namespace korvex::stats {

std::string coveredText(const TimeFigures& time) {
  // TimeFigures::count sets first and last together, so this test covers both dereferences below.
  if (!time.first) return "no dated entries";
  if (*time.first == *time.last) return dateText(*time.first);
  return dateText(*time.first) + " to " + dateText(*time.last);
}

std::string datedText(const TimeFigures& time) {
  const std::uint64_t entries = time.dated + time.undated;
  return std::to_string(time.dated) + " of " + counted(entries, "entry", "entries") + " (" +
         share(time.dated, entries) + ")";
}

}  // namespace korvex::stats
