/*
 * Lays out the digest as a fixed-width table of two columns, followed by the top reasons and,
 * where asked for, the alerts. The figures arrive already counted; only calls a day is worked out
 * here, from a column's calls and the length of its dates. The selection helpers choose the two
 * periods and put them into words.
 */
#include "stats/digest_text.h"

#include <algorithm>
#include <cstdio>

#include "stats/text_forms.h"

namespace korvex::stats {

namespace {

constexpr std::size_t shownReasons = 5;
constexpr std::string_view noValue = "-";

std::string countText(std::uint64_t value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(value));
  return buffer;
}

// `show` runs only on a value that is there; a figure without one prints as "-", which keeps it
// apart from a real zero.
template <typename T, typename Show>
std::string shown(const std::optional<T>& value, Show show) {
  return value ? show(*value) : std::string(noValue);
}

std::string percentText(double share) {
  return figureText(share * 100) + "%";
}

void appendRow(std::string& out, std::string_view label, const std::string& period,
               const std::string& before) {
  char buffer[160];
  // The label is a string_view without a promised terminating zero, so its length is passed as the
  // precision.
  std::snprintf(buffer, sizeof buffer, "%-20.*s %14s %15s\n", static_cast<int>(label.size()),
                label.data(), period.c_str(), before.c_str());
  out += buffer;
}

// An open or reversed selection has no day count, so there is no rate, and no division by zero.
std::optional<double> perDay(const DigestColumn& column) {
  const std::uint32_t days = daysIn(column.dates);
  if (days == 0) return std::nullopt;
  return static_cast<double>(column.figures.calls()) / days;
}

}  // namespace

DateSelection digestPeriod(const DateSelection& given, CalendarDate today) {
  if (given.any()) return given;
  const CalendarDate yesterday = addDays(today, -1);
  return {yesterday, yesterday};
}

// For 2026-12-21 this is 2026-12-14 to 2026-12-20: the two periods touch but share no day.
DateSelection sevenDaysBefore(CalendarDate first) {
  return {addDays(first, -7), addDays(first, -1)};
}

std::string selectionText(const DateSelection& selection) {
  if (selection.since && selection.until) {
    if (*selection.since == *selection.until) return dateText(*selection.since);
    return dateText(*selection.since) + " to " + dateText(*selection.until);
  }
  if (selection.since) return "since " + dateText(*selection.since);
  if (selection.until) return "until " + dateText(*selection.until);
  return "the whole log";
}

std::string selectionPlace(const DateSelection& selection) {
  const std::string text = selectionText(selection);
  return selection.since && selection.until ? "in " + text : text;
}

// Both ends count, hence the 1 added: 2026-12-14 to 2026-12-20 is 7, a single day 1. A selection
// that ends before it starts gives 0, as an open one does.
std::uint32_t daysIn(const DateSelection& selection) {
  if (!selection.since || !selection.until || *selection.until < *selection.since) return 0;
  return static_cast<std::uint32_t>(dayNumber(*selection.until) - dayNumber(*selection.since) + 1);
}

std::string digestText(const DigestInput& input, bool utf8) {
  const PeriodFigures& now = input.period.figures;
  const PeriodFigures& then = input.before.figures;
  std::string out = "korvex-stats digest: " + selectionText(input.period.dates) + "\n";
  out += "beside the seven days before it: " + selectionText(input.before.dates) + "\n\n";
  appendRow(out, "", "this period", "7 days before");
  appendRow(out, "calls", countText(now.calls()), countText(then.calls()));
  // The row is left out when the period itself has no day count; if only the earlier column lacks
  // one, that column shows "-".
  if (const auto nowPerDay = perDay(input.period))
    appendRow(out, "calls a day", figureText(*nowPerDay), shown(perDay(input.before), figureText));
  appendRow(out, "not listening", countText(now.notListening()), countText(then.notListening()));
  appendRow(out, "bad endings", shown(now.badShare(), percentText),
            shown(then.badShare(), percentText));
  appendRow(out, "FCS errors, mean", shown(now.fcsMean(), figureText),
            shown(then.fcsMean(), figureText));
  appendRow(out, "retrains, mean", shown(now.retrainsMean(), figureText),
            shown(then.retrainsMean(), figureText));
  appendRow(out, "speed, median", shown(now.speedMedian(), countText),
            shown(then.speedMedian(), countText));

  out += "\nTop reasons:\n";
  if (input.topReasons.empty()) out += "  none\n";
  // The list is cut here, not sorted: the caller's order decides which reasons appear.
  const std::size_t count = std::min(shownReasons, input.topReasons.size());
  for (std::size_t i = 0; i < count; ++i) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%7llu  ",
                  static_cast<unsigned long long>(input.topReasons[i].second));
    out += buffer;
    appendShownText(out, input.topReasons[i].first, utf8);
    out += '\n';
  }

  // No list leaves the whole section out, while an empty list says that the conditions were
  // checked and none holds.
  if (input.alerts) {
    out += "\nAlerts:\n";
    if (input.alerts->empty()) out += "  none holds\n";
    for (const AlertCrossing& crossing : *input.alerts) out += "  " + crossingText(crossing) + "\n";
  }
  return out;
}

}  // namespace korvex::stats
