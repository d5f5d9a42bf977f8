#pragma once

// The figures of the entries of one period (a day, an ISO week, a month), and the table of them
// period by period. Memory grows with the number of periods (and the distinct speeds in each),
// never with the number of entries: the median speed comes from a count per speed.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "stats/calendar.h"
#include "stats/good_endings.h"
#include "stats/read_entry.h"

namespace korvex::stats {

enum class PeriodKind { day, week, month };

// The word for a kind of period, as --by takes it and the page names it: "day", "week",
// "month"; and back, nothing for another word.
std::string_view periodKindWord(PeriodKind kind);
std::optional<PeriodKind> periodKindOf(std::string_view word);

// "2026-12-21", the ISO week "2026-W52", or "2026-12".
std::string periodName(CalendarDate date, PeriodKind kind);

class PeriodFigures {
 public:
  // One entry; `family` is the modem family whose report it is (for its good endings).
  void add(const LogEntry& entry, ModemFamily family);
  // The figures of another period's entries, as if they had been added here.
  void add(const PeriodFigures& other);

  std::uint64_t calls() const { return calls_; }
  std::uint64_t notListening() const { return notListening_; }
  // Bad endings among the report entries that have a reason: none without such entries.
  std::optional<double> badShare() const;
  // Over the reports that carry the counter.
  std::optional<double> fcsMean() const;
  std::optional<double> retrainsMean() const;
  // The middle speed of the reports with a speed; of an even number, the lower of the middle
  // two, so that it is a speed some call ran at.
  std::optional<std::uint64_t> speedMedian() const;

 private:
  struct Mean {
    std::uint64_t carried = 0;
    long double sum = 0;
    std::optional<double> value() const;
    void add(const std::optional<std::uint64_t>& counter);
  };

  std::uint64_t calls_ = 0;
  std::uint64_t notListening_ = 0;
  std::uint64_t withReason_ = 0;
  std::uint64_t bad_ = 0;
  Mean fcs_;
  Mean retrains_;
  std::map<std::uint64_t, std::uint64_t> speeds_;  // speed, reports at it
  std::uint64_t withSpeed_ = 0;
};

class PeriodTable {
 public:
  explicit PeriodTable(PeriodKind kind) : kind_(kind) {}

  void add(CalendarDate date, const LogEntry& entry, ModemFamily family);

  struct Period {
    std::string name;
    PeriodFigures figures;
  };
  // In time order, by the period's first day's number.
  const std::map<std::int64_t, Period>& periods() const { return periods_; }
  PeriodKind kind() const { return kind_; }
  // The first day's number of the period after the one that starts on day `start`.
  std::int64_t nextStart(std::int64_t start) const;

 private:
  std::int64_t periodStart(CalendarDate date) const;

  PeriodKind kind_;
  std::map<std::int64_t, Period> periods_;
  // The period of the last date added: a log's entries come day after day, most of them on the
  // day of the entry before. A copy of the table starts without it (it points into the map).
  struct LastPeriod {
    std::optional<CalendarDate> date;
    Period* period = nullptr;
    LastPeriod() = default;
    LastPeriod(const LastPeriod& /*other*/) {}
    LastPeriod& operator=(const LastPeriod& other) {
      if (this != &other) {
        date.reset();
        period = nullptr;
      }
      return *this;
    }
  };
  LastPeriod last_;
};

// CSV: the header line, and one row per period.
inline constexpr std::string_view periodCsvHeader =
    "period,calls,not_listening,bad_share,fcs_mean,retrains_mean,speed_median\n";
void appendPeriodCsvRow(std::string& out, std::string_view period, const PeriodFigures& figures);
// JSON Lines: one object per period, null for a figure without a value.
void appendPeriodJson(std::string& out, std::string_view period, const PeriodFigures& figures);

}  // namespace korvex::stats
