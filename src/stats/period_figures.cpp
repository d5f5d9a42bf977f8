/*
 * Gathers log entries period by period and writes each period's figures as a CSV row or a JSON
 * object. PeriodTable::add() turns a date into the day number its period starts on, finds or makes
 * that period and hands the entry to its PeriodFigures. That keeps only counts and sums; shares,
 * means and the median are worked out when asked for. Both writers go through eachFigure(), so
 * their columns agree in name and order.
 */
#include "stats/period_figures.h"

#include <charconv>
#include <cstdio>
#include <utility>

namespace korvex::stats {

namespace {

constexpr std::pair<PeriodKind, std::string_view> periodKindWords[] = {
    {PeriodKind::day, "day"},
    {PeriodKind::week, "week"},
    {PeriodKind::month, "month"},
};

}  // namespace

std::string_view periodKindWord(PeriodKind kind) {
  for (const auto& [known, word] : periodKindWords) {
    if (known == kind) return word;
  }
  return "period";
}

std::optional<PeriodKind> periodKindOf(std::string_view word) {
  for (const auto& [kind, known] : periodKindWords) {
    if (known == word) return kind;
  }
  return std::nullopt;
}

std::string periodName(CalendarDate date, PeriodKind kind) {
  char buffer[32];
  switch (kind) {
    case PeriodKind::day:
      return dateText(date);
    case PeriodKind::week: {
      const IsoWeek week = isoWeekOf(date);
      // The year is the week's own, which may differ from the date's: 2027-01-01 lies in 2026-W53.
      std::snprintf(buffer, sizeof buffer, "%04d-W%02u", week.year, week.week);
      return buffer;
    }
    case PeriodKind::month:
      std::snprintf(buffer, sizeof buffer, "%04d-%02u", date.year, date.month);
      return buffer;
  }
  return {};
}

std::optional<double> PeriodFigures::Mean::value() const {
  // Without a report that carried the counter there is no mean, which is not the same as a mean of
  // 0.
  if (carried == 0) return std::nullopt;
  return static_cast<double>(sum / carried);
}

void PeriodFigures::Mean::add(const std::optional<std::uint64_t>& counter) {
  if (!counter) return;
  ++carried;
  sum += *counter;
}

void PeriodFigures::add(const LogEntry& entry, ModemFamily family) {
  ++calls_;
  // Such an entry counts as a call but stays out of the bad share, the means and the median.
  if (entry.kind == EntryKind::notListening) {
    ++notListening_;
    return;
  }
  if (entry.reason) {
    ++withReason_;
    if (!isGoodEnding(family, *entry.reason)) ++bad_;
  }
  fcs_.add(entry.counter(Counter::fcsErrors));
  retrains_.add(entry.counter(Counter::retrainsRequested));
  if (entry.speed) {
    ++speeds_[*entry.speed];
    ++withSpeed_;
  }
}

void PeriodFigures::add(const PeriodFigures& other) {
  calls_ += other.calls_;
  notListening_ += other.notListening_;
  withReason_ += other.withReason_;
  bad_ += other.bad_;
  // Sums and counts are added, not means: a mean of 2 over one report and of 4 over three give 14
  // / 4 = 3.5, not 3.
  fcs_.carried += other.fcs_.carried;
  fcs_.sum += other.fcs_.sum;
  retrains_.carried += other.retrains_.carried;
  retrains_.sum += other.retrains_.sum;
  for (const auto& [speed, count] : other.speeds_) speeds_[speed] += count;
  withSpeed_ += other.withSpeed_;
}

std::optional<double> PeriodFigures::badShare() const {
  if (withReason_ == 0) return std::nullopt;
  return static_cast<double>(bad_) / static_cast<double>(withReason_);
}

std::optional<double> PeriodFigures::fcsMean() const {
  return fcs_.value();
}
std::optional<double> PeriodFigures::retrainsMean() const {
  return retrains_.value();
}

std::optional<std::uint64_t> PeriodFigures::speedMedian() const {
  if (withSpeed_ == 0) return std::nullopt;
  // The map runs from the slowest speed up. With one report at 28800 and three at 33600 the middle
  // is (4 + 1) / 2 = 2; `seen` goes 1, then 4, and 33600 is returned.
  const std::uint64_t middle = (withSpeed_ + 1) / 2;  // counted from 1
  std::uint64_t seen = 0;
  for (const auto& [speed, count] : speeds_) {
    seen += count;
    if (seen >= middle) return speed;
  }
  // Both add() methods keep `withSpeed_` equal to the sum of the counts, so the loop has returned
  // by now.
  return speeds_.rbegin()->first;
}

std::int64_t PeriodTable::periodStart(CalendarDate date) const {
  switch (kind_) {
    case PeriodKind::day:
      return dayNumber(date);
    case PeriodKind::week:
      // Monday is weekday 1: a Thursday, 4, goes back three days.
      return dayNumber(date) - static_cast<std::int64_t>(isoWeekday(date)) + 1;
    case PeriodKind::month:
      return dayNumber({date.year, date.month, 1});
  }
  return 0;
}

std::int64_t PeriodTable::nextStart(std::int64_t start) const {
  switch (kind_) {
    case PeriodKind::day:
      return start + 1;
    case PeriodKind::week:
      return start + 7;
    case PeriodKind::month: {
      // Months differ in length, so the step goes through the calendar, and from December into the
      // next year.
      const CalendarDate first = dateOfDayNumber(start);
      return first.month == 12 ? dayNumber({first.year + 1, 1, 1})
                               : dayNumber({first.year, first.month + 1, 1});
    }
  }
  return start + 1;
}

void PeriodTable::add(CalendarDate date, const LogEntry& entry, ModemFamily family) {
  // An entry on the same date as the last one skips the calendar sums and the map lookup. Date and
  // pointer are set together, so a non-null pointer means that the date can be read.
  if (last_.period == nullptr || date != *last_.date) {
    const std::int64_t start = periodStart(date);
    auto found = periods_.find(start);
    if (found == periods_.end())
      found = periods_.emplace(start, Period{periodName(date, kind_), {}}).first;
    last_.date = date;
    last_.period = &found->second;  // a map's elements stay where they are
  }
  last_.period->figures.add(entry, family);
}

namespace {

void appendNumber(std::string& out, std::uint64_t value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// The shortest text that reads back as the same number.
void appendNumber(std::string& out, double value) {
  char digits[32];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

template <typename T>
void appendField(std::string& out, const std::optional<T>& value, std::string_view none) {
  if (value)
    appendNumber(out, *value);
  else
    out += none;
}

// Hands each figure of a period to `field` with its column's name, in the columns' order.
template <typename Field>
void eachFigure(const PeriodFigures& figures, Field&& field) {
  // Wrapped so that `field` gets an optional for these counts as well, though they always have a
  // value.
  field("calls", std::optional(figures.calls()));
  field("not_listening", std::optional(figures.notListening()));
  field("bad_share", figures.badShare());
  field("fcs_mean", figures.fcsMean());
  field("retrains_mean", figures.retrainsMean());
  field("speed_median", figures.speedMedian());
}

}  // namespace

void appendPeriodCsvRow(std::string& out, std::string_view period, const PeriodFigures& figures) {
  out += period;  // digits and hyphens only: no quoting needed
  eachFigure(figures, [&out](std::string_view, const auto& value) {
    out += ',';
    appendField(out, value, "");
  });
  out += '\n';
}

void appendPeriodJson(std::string& out, std::string_view period, const PeriodFigures& figures) {
  // Nothing is escaped here: `period` must hold no quote or backslash, as is true of the names
  // periodName() makes.
  out += "{\"period\":\"";
  out += period;
  out += '"';
  eachFigure(figures, [&out](std::string_view name, const auto& value) {
    out += ",\"";
    out += name;
    out += "\":";
    appendField(out, value, "null");
  });
  out += "}\n";
}

}  // namespace korvex::stats
