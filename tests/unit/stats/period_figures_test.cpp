// Periods (days, ISO weeks at the year's ends, months), the figures of each period, the good
// endings of each modem family, and the per-period CSV and JSON rows.

#include "stats/period_figures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unit/stats/entry_builders.h"

namespace korvex::stats {
namespace {

// The tests first pin the calendar arithmetic that turns a date into the name of its day, week or
// month, then the figures gathered from the entries of one period. Entries are built directly and
// added one at a time together with the modem's family, which decides whether a reason is a good
// ending. A figure is optional and has no value when no entry carried what it needs. Figures of
// two periods can be added, a table sorts dated entries into periods, and the last test writes the
// figures as CSV and JSON rows.
struct WeekCase {
  CalendarDate date;
  std::string week;
};

class IsoWeekTest : public testing::TestWithParam<WeekCase> {};

TEST_P(IsoWeekTest, NamesTheWeek) {
  EXPECT_EQ(periodName(GetParam().date, PeriodKind::week), GetParam().week)
      << dateText(GetParam().date);
}

// An ISO week runs from Monday to Sunday and belongs to the year that holds its Thursday. 31
// December 2026 is a Thursday, so 1 to 3 January 2027 are still in 2026-W53 and Monday the 4th
// opens 2027-W01. The other way round, Monday 30 December 2024 has its Thursday on 2 January and
// so is in 2025-W01. The last case is a leap day.
INSTANTIATE_TEST_SUITE_P(
    YearEnds, IsoWeekTest,
    testing::Values(WeekCase{{2026, 12, 21}, "2026-W52"}, WeekCase{{2026, 12, 31}, "2026-W53"},
                    WeekCase{{2027, 1, 1}, "2026-W53"}, WeekCase{{2027, 1, 3}, "2026-W53"},
                    WeekCase{{2027, 1, 4}, "2027-W01"}, WeekCase{{2024, 12, 30}, "2025-W01"},
                    WeekCase{{2025, 12, 29}, "2026-W01"}, WeekCase{{2021, 1, 3}, "2020-W53"},
                    WeekCase{{2008, 12, 29}, "2009-W01"}, WeekCase{{2010, 1, 3}, "2009-W53"},
                    WeekCase{{2026, 1, 1}, "2026-W01"}, WeekCase{{2000, 2, 29}, "2000-W09"}));

TEST(PeriodNameTest, NamesDaysAndMonths) {
  // Month and day are padded to two digits, so names of one kind sort as text in time order.
  EXPECT_EQ(periodName({2026, 12, 1}, PeriodKind::day), "2026-12-01");
  EXPECT_EQ(periodName({2026, 7, 31}, PeriodKind::month), "2026-07");
}

TEST(CalendarTest, DayNumbersRoundTrip) {
  EXPECT_EQ(dayNumber({1970, 1, 1}), 0);
  // 2000 is a leap year because 400 divides it, so 29 February lies between the two dates. 2100 is
  // divided by 100 but not by 400, so there the next day is already 1 March.
  EXPECT_EQ(dayNumber({2000, 3, 1}) - dayNumber({2000, 2, 28}), 2);
  EXPECT_EQ(dayNumber({2100, 3, 1}) - dayNumber({2100, 2, 28}), 1);
  // Starting below zero covers dates before 1970, where division that rounds towards zero would go
  // wrong; the end is about the year 4160. A step of 37 days shares no factor with 7 and so passes
  // through every weekday.
  for (std::int64_t n = -800; n < 800'000; n += 37) EXPECT_EQ(dayNumber(dateOfDayNumber(n)), n);
  EXPECT_EQ(addDays({2026, 12, 31}, 1), (CalendarDate{2027, 1, 1}));
  // Weekdays count from Monday as 1, which the week names rely on.
  EXPECT_EQ(isoWeekday({2026, 12, 21}), 1u);
}

using testentries::report;

// Only the kind is set; the other fields keep their defaults.
LogEntry notListening() {
  LogEntry entry;
  entry.kind = EntryKind::notListening;
  return entry;
}

// The two counts are plain numbers and start at zero. The rest are optionals, and the checks ask
// whether they hold a value: a share of zero would mean that there were reports and none ended
// badly.
TEST(PeriodFiguresTest, AnEmptyPeriodHasNoFigures) {
  const PeriodFigures none;
  EXPECT_EQ(none.calls(), 0u);
  EXPECT_EQ(none.notListening(), 0u);
  EXPECT_FALSE(none.badShare());
  EXPECT_FALSE(none.fcsMean());
  EXPECT_FALSE(none.retrainsMean());
  EXPECT_FALSE(none.speedMedian());
}

// Four of the six entries are reports with a reason and two of those ended badly, which gives 0.5.
// The report without a reason and the not-listening entry count as calls but stay out of the
// divisor; over all six the share would be a third.
TEST(PeriodFiguresTest, ShareOfBadEndingsIsOverReportsWithAReason) {
  PeriodFigures figures;
  figures.add(report("Local Hang Up"), ModemFamily::zyxel);
  figures.add(report("remote hang-up"), ModemFamily::zyxel);
  figures.add(report("Retrain Failed"), ModemFamily::zyxel);
  figures.add(report("Loss of Carrier"), ModemFamily::zyxel);
  figures.add(report(std::nullopt), ModemFamily::zyxel);
  figures.add(notListening(), ModemFamily::zyxel);
  EXPECT_EQ(figures.calls(), 6u);
  EXPECT_EQ(figures.notListening(), 1u);
  EXPECT_EQ(figures.badShare(), 0.5);
}

TEST(PeriodFiguresTest, OnlyNotListeningRunsLeaveTheOtherFiguresWithoutValue) {
  PeriodFigures figures;
  figures.add(notListening(), ModemFamily::zyxel);
  // A report that carries nothing still counts as a call, so two calls and no figures is a valid
  // state.
  figures.add(report(std::nullopt), ModemFamily::zyxel);
  EXPECT_EQ(figures.calls(), 2u);
  EXPECT_FALSE(figures.badShare());
  EXPECT_FALSE(figures.fcsMean());
  EXPECT_FALSE(figures.speedMedian());
}

TEST(PeriodFiguresTest, MeansAreOverTheReportsThatCarryTheCounter) {
  PeriodFigures figures;
  figures.add(report("Local Hang Up", 14400, 10, 1), ModemFamily::zyxel);
  figures.add(report("Local Hang Up", 14400, 0, std::nullopt), ModemFamily::zyxel);
  figures.add(report("Local Hang Up", 14400, std::nullopt, 2), ModemFamily::zyxel);
  figures.add(report("Local Hang Up"), ModemFamily::zyxel);
  EXPECT_EQ(figures.fcsMean(), 5.0);
  EXPECT_EQ(figures.retrainsMean(), 1.5);
}

struct MedianCase {
  std::vector<std::uint64_t> speeds;
  std::uint64_t median;
};

class SpeedMedianTest : public testing::TestWithParam<MedianCase> {};

TEST_P(SpeedMedianTest, IsASpeedACallRanAt) {
  PeriodFigures figures;
  for (const std::uint64_t speed : GetParam().speeds)
    figures.add(report("Local Hang Up", speed), ModemFamily::zyxel);
  figures.add(report("Local Hang Up"), ModemFamily::zyxel);  // no speed: not counted
  EXPECT_EQ(figures.speedMedian(), GetParam().median);
}

// With an even count the lower of the two middle speeds is taken: 2400, 9600, 14400 and 16800 give
// 9600, not the mean of 12000, at which no call ran. The second and fourth cases are out of order,
// so the speeds must be sorted first. Repeats count each time: three calls at 2400 outweigh two at
// 19200.
INSTANTIATE_TEST_SUITE_P(Speeds, SpeedMedianTest,
                         testing::Values(MedianCase{{2400}, 2400},
                                         MedianCase{{16800, 2400, 9600}, 9600},
                                         MedianCase{{2400, 9600, 14400, 16800}, 9600},
                                         MedianCase{{19200, 19200, 19200, 2400}, 19200},
                                         MedianCase{{2400, 2400, 2400, 19200, 19200}, 2400}));

TEST(PeriodFiguresTest, AddingPeriodsIsAddingTheirEntries) {
  // The split below gives the first two entries to one half and the other three to the other, so
  // each half lacks something the whole has, such as the not-listening entry.
  const std::vector<LogEntry> entries{report("Local Hang Up", 16800, 1, 0),
                                      report("Retrain Failed", 4800, 40, 3), notListening(),
                                      report("Loss of Carrier", 9600, std::nullopt, 1),
                                      report("Remote Hang Up", 14400, 2, std::nullopt)};
  PeriodFigures whole;
  PeriodFigures first;
  PeriodFigures second;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    whole.add(entries[i], ModemFamily::zyxel);
    (i < 2 ? first : second).add(entries[i], ModemFamily::zyxel);
  }
  // Adding has to join sums, counts and speeds, not finished figures. The third arguments 1, 40
  // and 2 have a mean of 43 / 3, about 14.3, while the mean of the halves' means, 20.5 and 2,
  // would be 11.25. The median of all four speeds is 9600, and the first half alone gives 4800.
  first.add(second);
  EXPECT_EQ(first.calls(), whole.calls());
  EXPECT_EQ(first.notListening(), whole.notListening());
  EXPECT_EQ(first.badShare(), whole.badShare());
  EXPECT_EQ(first.fcsMean(), whole.fcsMean());
  EXPECT_EQ(first.retrainsMean(), whole.retrainsMean());
  EXPECT_EQ(first.speedMedian(), whole.speedMedian());
}

struct EndingCase {
  ModemFamily family;
  std::string reason;
  bool good;
};

class GoodEndingTest : public testing::TestWithParam<EndingCase> {};

TEST_P(GoodEndingTest, IsAHangUpOnPurpose) {
  EXPECT_EQ(isGoodEnding(GetParam().family, GetParam().reason), GetParam().good)
      << GetParam().reason;
}

// Case, spaces and hyphens do not matter, but the whole reason must match: "Local Hang Up Now" is
// not a good ending. Each family has its own reasons, so "DTR dropped" is good only for the
// Courier and "Local Hang Up" only for the ZyXEL here. An empty reason is not good.
INSTANTIATE_TEST_SUITE_P(
    Families, GoodEndingTest,
    testing::Values(EndingCase{ModemFamily::zyxel, "Local Hang Up", true},
                    EndingCase{ModemFamily::zyxel, "REMOTE HANG-UP", true},
                    EndingCase{ModemFamily::zyxel, "localhangup", true},
                    EndingCase{ModemFamily::zyxel, "Retrain Failed", false},
                    EndingCase{ModemFamily::zyxel, "Loss of Carrier", false},
                    EndingCase{ModemFamily::zyxel, "Local Hang Up Now", false},
                    EndingCase{ModemFamily::zyxel, "", false},
                    EndingCase{ModemFamily::zyxel, "DTR dropped", false},
                    EndingCase{ModemFamily::usRoboticsCourier, "DTR dropped", true},
                    EndingCase{ModemFamily::usRoboticsCourier, "Escape code", true},
                    EndingCase{ModemFamily::usRoboticsCourier, "LD received", true},
                    EndingCase{ModemFamily::usRoboticsCourier, "DISC", true},
                    EndingCase{ModemFamily::usRoboticsCourier, "GSTN Clear Down", true},
                    EndingCase{ModemFamily::usRoboticsCourier, "Loss of carrier", false},
                    EndingCase{ModemFamily::usRoboticsCourier, "Retransmit limit", false},
                    EndingCase{ModemFamily::usRoboticsCourier, "Inactivity timeout", false},
                    EndingCase{ModemFamily::usRoboticsCourier, "Loop loss disconnect", false},
                    EndingCase{ModemFamily::usRoboticsCourier, "Local Hang Up", false}));

// The dates are added out of order, and 28 December and 3 January fall into one week across the
// year's end, which is why 2026-W53 has two calls. The not-listening entry is alone in its week
// and still makes a period of its own.
TEST(PeriodTableTest, GathersEntriesPeriodByPeriodInTimeOrder) {
  PeriodTable table(PeriodKind::week);
  table.add({2027, 1, 4}, report("Local Hang Up", 14400), ModemFamily::zyxel);
  table.add({2026, 12, 28}, report("Retrain Failed", 4800), ModemFamily::zyxel);
  table.add({2027, 1, 3}, report("Local Hang Up", 16800), ModemFamily::zyxel);
  table.add({2026, 12, 21}, notListening(), ModemFamily::zyxel);
  std::vector<std::string> names;
  std::vector<std::uint64_t> calls;
  for (const auto& [start, period] : table.periods()) {
    names.push_back(period.name);
    calls.push_back(period.figures.calls());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"2026-W52", "2026-W53", "2027-W01"}));
  EXPECT_EQ(calls, (std::vector<std::uint64_t>{1, 2, 1}));
}

TEST(PeriodRowsTest, CsvAndJsonLeaveAFigureWithoutValueEmpty) {
  // The expected row follows from these five: 2 bad of 4 reasons is 0.5, (1 + 2 + 0) / 3 is 1, (0
  // + 1 + 1 + 0) / 4 is 0.5, and the lower middle of 2400, 9600, 14400 and 16800 is 9600.
  PeriodFigures busy;
  busy.add(report("Local Hang Up", 16800, 1, 0), ModemFamily::zyxel);
  busy.add(report("Retrain Failed", 9600, 2, 1), ModemFamily::zyxel);
  busy.add(report("Loss of Carrier", 2400, std::nullopt, 1), ModemFamily::zyxel);
  busy.add(report("Remote Hang Up", 14400, 0, 0), ModemFamily::zyxel);
  busy.add(notListening(), ModemFamily::zyxel);
  // Its one call is not a report, so both counts are 1 and the other four figures have no value.
  PeriodFigures silent;
  silent.add(notListening(), ModemFamily::zyxel);

  // The header brings its own line end, and each row is appended with one, so callers add nothing
  // between them.
  std::string csv(periodCsvHeader);
  appendPeriodCsvRow(csv, "2026-W52", busy);
  appendPeriodCsvRow(csv, "2026-W53", silent);
  // A missing figure leaves its field empty but keeps its comma, so every row has seven columns. A
  // whole number is written without a decimal part.
  EXPECT_EQ(csv,
            "period,calls,not_listening,bad_share,fcs_mean,retrains_mean,speed_median\n"
            "2026-W52,5,1,0.5,1,0.5,9600\n"
            "2026-W53,1,1,,,,\n");

  std::string json;
  appendPeriodJson(json, "2026-12", busy);
  appendPeriodJson(json, "2027-01", silent);
  // JSON has one object to a line, with no array around them and no commas between. A missing
  // figure keeps its key and is null, so that it cannot be read as zero.
  EXPECT_EQ(json,
            "{\"period\":\"2026-12\",\"calls\":5,\"not_listening\":1,\"bad_share\":0.5,"
            "\"fcs_mean\":1,\"retrains_mean\":0.5,\"speed_median\":9600}\n"
            "{\"period\":\"2027-01\",\"calls\":1,\"not_listening\":1,\"bad_share\":null,"
            "\"fcs_mean\":null,\"retrains_mean\":null,\"speed_median\":null}\n");
}

}  // namespace
}  // namespace korvex::stats
