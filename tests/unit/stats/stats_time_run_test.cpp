// A run of the log reader over time, against in-memory logs: every entry dated from the mailer's
// lines around it (a rotation set read oldest first and dated across its files, standard input
// by the year given), the period chosen, the figures period by period, and the alarms.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stats/entry_rows.h"
#include "stats/stats_run.h"
#include "unit/stats/stats_fakes.h"
#include "unit/stats/stats_logs.h"

namespace korvex::stats {
namespace {

using namespace testlogs;

// Runs runStats on one fixed set of logs: a rotation pair that crosses a new year, and standard
// input from another year. The figures in most tests follow from its six entries: 2026-12-31 has
// Loss of Carrier; 2027-01-01 has Local Hang Up, Remote Hang Up and Retrain Failed; 2025-12-21 has
// Local Hang Up; No Carrier stays undated. Loss of Carrier, Retrain Failed and No Carrier are bad
// endings, so bad is 3 of 6, 50%. A test changes options, which keep their values between runs,
// and clears output.text before it runs again.
class StatsTimeRun : public testing::Test {
 protected:
  void SetUp() override {
    // The older file of a rotation set ends after midnight at a year's end; the newer one goes
    // on from its last date.
    FakeLogFiles();
  }

  void FakeLogFiles() {
    auto& older = inputs.logs["fido.log.1"];
    // The mailer's line has a day and a month but no year; the file's date of change, 2027-01-01,
    // makes it 2026. The clock then falls from 23:50:05 to 00:00:05, which is taken as midnight
    // passed, so the second report belongs to 2027-01-01.
    older.bytes = "  31 Dec 23:50:00 [1] BEGIN, binkd/1.1a-115/Linux\r\n" +
                  reportEntry(shortReport("Loss of Carrier"), "23:50:05") +
                  reportEntry(shortReport("Local Hang Up"), "00:00:05");
    older.modified = CalendarDate{2027, 1, 1};
    auto& newer = inputs.logs["fido.log"];
    // This report stands above the first dated line of its file, so its date hangs on the older
    // file having been read before it.
    newer.bytes = reportEntry(shortReport("Remote Hang Up"), "00:10:00") +
                  "+ 01 Jan 05:00:00 [2] call to 2:5020/1@fidonet\r\n" +
                  reportEntry(shortReport("Retrain Failed"), "05:00:10");
    newer.modified = CalendarDate{2027, 1, 1};
    // Standard input: an entry before any dated line, then a syslog line without a year.
    inputs.logs["-"].bytes = reportEntry(shortReport("No Carrier")) +
                             "Dec 21 05:33:24 node binkd[13]: call to 2:5020/1\r\n" +
                             reportEntry(shortReport("Local Hang Up"), "05:40:00");
  }

  // The default order names the newer file first, so the expected rows come out only if the run
  // itself puts the rotation set in order.
  StatsOutcome run(OutputForm form,
                   std::vector<std::string> files = {"fido.log", "fido.log.1", "-"}) {
    options.form = form;
    options.files = std::move(files);
    // Sends the page to standard output, where the tests can read it.
    if (form == OutputForm::html) options.htmlPath = "-";
    StatsHost host{inputs, output, wholeFiles, Presentation{}};
    return runStats(options, host);
  }

  StatsOptions options = [] {
    StatsOptions given;
    // A fixed day keeps the results from changing with the clock. The digest reports on the day
    // before it, 2027-01-01.
    given.today = CalendarDate{2027, 1, 2};
    // The year for the syslog line on standard input, which has no date of change to take one
    // from. The two files go by their own dates and still come out in 2026 and 2027.
    given.year = 2025;
    return given;
  }();
  fakes::FakeLogInputs inputs;
  fakes::FakeOutput output;
  fakes::FakeWholeFiles wholeFiles;
};

TEST_F(StatsTimeRun, DatesEveryEntryAndReadsTheRotationSetOldestFirst) {
  const StatsOutcome outcome = run(OutputForm::csv);
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(output.text,
            std::string(csvHeader) + "\n" +
                "fido.log.1,1,3,23:50:05,report,Loss of Carrier,,,,,,,,"
                "2026-12-31,2026-12-31T23:50:05\n"
                "fido.log.1,2,7,00:00:05,report,Local Hang Up,,,,,,,,"
                "2027-01-01,2027-01-01T00:00:05\n"
                "fido.log,3,2,00:10:00,report,Remote Hang Up,,,,,,,,"
                "2027-01-01,2027-01-01T00:10:00\n"
                "fido.log,4,7,05:00:10,report,Retrain Failed,,,,,,,,"
                "2027-01-01,2027-01-01T05:00:10\n"
                "-,5,2,14:02:37,report,No Carrier,,,,,,,,,\n"
                "-,6,7,05:40:00,report,Local Hang Up,,,,,,,,2025-12-21,2025-12-21T05:40:00\n");
}

TEST_F(StatsTimeRun, JsonCarriesNullForAnUndatedEntry) {
  run(OutputForm::json, {"-"});
  EXPECT_NE(output.text.find("\"reason\":\"No Carrier\""), std::string::npos);
  // Both keys stay in the row with null, so a reader finds them whether the entry is dated or not.
  EXPECT_NE(output.text.find("\"date\":null,\"datetime\":null}\n"), std::string::npos);
  EXPECT_NE(output.text.find("\"date\":\"2025-12-21\",\"datetime\":\"2025-12-21T05:40:00\"}\n"),
            std::string::npos);
}

TEST_F(StatsTimeRun, TheSummaryNamesThePeriodAndTheShareOfDatedEntries) {
  run(OutputForm::summary);
  // The period goes from the earliest date to the latest, not from the first entry read to the
  // last: standard input is read last and supplies its start.
  EXPECT_TRUE(
      output.text.starts_with("Entries          6\n  reports        6\n"
                              "  not listening  0\n"
                              "Period           2025-12-21 to 2027-01-01\n"
                              "Dated            5 of 6 entries (83.3%)\n"))
      << output.text;
}

TEST_F(StatsTimeRun, AChosenPeriodLeavesOutTheUndatedEntriesAndCountsThem) {
  // Without an end the period takes in 2027-01-01 and all that follows, which leaves three of the
  // five dated entries.
  options.selection = {CalendarDate{2027, 1, 1}, std::nullopt};
  run(OutputForm::csv);
  EXPECT_EQ(output.text.find("fido.log.1,1,"), std::string::npos);
  // The entry keeps its number 2 although the one before it is left out: a choice of period does
  // not renumber the rows.
  EXPECT_NE(output.text.find("fido.log.1,2,7,"), std::string::npos);
  EXPECT_EQ(output.text.find("No Carrier"), std::string::npos);
  output.text.clear();
  run(OutputForm::summary);
  // Dated is counted over the chosen entries, hence 3 of 3. The last line tells of the undated
  // entry only; the two dated ones outside the period are not counted there. A period of one day
  // is written as a single date.
  EXPECT_TRUE(
      output.text.starts_with("Entries          3\n  reports        3\n"
                              "  not listening  0\n"
                              "Chosen           since 2027-01-01\n"
                              "Period           2027-01-01\n"
                              "Dated            3 of 3 entries (100.0%)\n"
                              "Left out         1 undated entry\n"))
      << output.text;
}

TEST_F(StatsTimeRun, AnEmptySelectionSaysSo) {
  // Start and end both belong to the period, so this is one whole day. It falls in the gap between
  // 2025-12-21 and 2026-12-31. Finding nothing there is no error, and the exit code stays 0.
  options.selection = {CalendarDate{2026, 6, 1}, CalendarDate{2026, 6, 1}};
  EXPECT_EQ(run(OutputForm::summary).exitCode, 0);
  EXPECT_EQ(output.text, "no KORVEX entries in 2026-06-01\nLeft out         1 undated entry\n");
  output.text.clear();
  run(OutputForm::html);
  EXPECT_NE(output.text.find(">No KORVEX entries in 2026-06-01.</p>"), std::string::npos);
  EXPECT_NE(output.text.find(">1 undated entry left out.</p>"), std::string::npos);
}

TEST_F(StatsTimeRun, AnEmptyOpenSelectionSaysWhereNothingWasFound) {
  // The wording follows the ends that are given: since for a start alone, until for an end alone,
  // in for both. The dates lie after the last entry, 2027-01-01, or before the first, 2025-12-21,
  // so nothing can match.
  const struct {
    DateSelection selection;
    std::string summary;
    std::string page;
  } cases[] = {
      {{CalendarDate{2028, 1, 1}, std::nullopt},
       "no KORVEX entries since 2028-01-01\n",
       ">No KORVEX entries since 2028-01-01.</p>"},
      {{std::nullopt, CalendarDate{2025, 1, 1}},
       "no KORVEX entries until 2025-01-01\n",
       ">No KORVEX entries until 2025-01-01.</p>"},
      {{CalendarDate{2028, 1, 1}, CalendarDate{2028, 1, 7}},
       "no KORVEX entries in 2028-01-01 to 2028-01-07\n",
       ">No KORVEX entries in 2028-01-01 to 2028-01-07.</p>"},
  };
  for (const auto& c : cases) {
    options.selection = c.selection;
    output.text.clear();
    run(OutputForm::summary);
    // Only the start is compared, because a line on the undated entry can follow.
    EXPECT_TRUE(output.text.starts_with(c.summary)) << output.text;
    output.text.clear();
    run(OutputForm::html);
    EXPECT_NE(output.text.find(c.page), std::string::npos) << c.summary;
  }
}

TEST_F(StatsTimeRun, ByDayGivesOneRowPerPeriodInTimeOrder) {
  options.by = PeriodKind::day;
  run(OutputForm::csv);
  // The undated entry gets no row, so the calls add up to 5. On 2027-01-01 one of three ended
  // badly, hence a third. The last three columns are empty, not zero, because short reports carry
  // no such figures.
  EXPECT_EQ(output.text,
            "period,calls,not_listening,bad_share,fcs_mean,retrains_mean,speed_median\n"
            "2025-12-21,1,0,0,,,\n"
            "2026-12-31,1,0,1,,,\n"
            "2027-01-01,3,0,0.3333333333333333,,,\n");
  output.text.clear();
  options.by = PeriodKind::month;
  run(OutputForm::json);
  EXPECT_NE(output.text.find("\"period\":\"2027-01\",\"calls\":3,"), std::string::npos)
      << output.text;
  output.text.clear();
  // Weeks are ISO weeks: 2025-12-21 is the Sunday that closes week 51, while 2026-12-31 and
  // 2027-01-01 are the Thursday and Friday of 2026-W53. That week joins four calls across the new
  // year, two of them bad.
  options.by = PeriodKind::week;
  run(OutputForm::summary);
  EXPECT_NE(output.text.find("\n  2025-W51        1              0            0%          -"
                             "              -             -\n"
                             "  2026-W53        4              0           50%"),
            std::string::npos)
      << output.text;
}

// Each report is judged by its own modem's good endings: a Courier's "DTR dropped" is a hang-up
// on purpose, a ZyXEL's "Retrain Failed" is not.
TEST_F(StatsTimeRun, EachReportIsJudgedByItsOwnModemsGoodEndings) {
  inputs.logs["mixed.log"].bytes = "+ 01 Jan 05:00:00 [2] call to 2:5020/1@fidonet\r\n" +
                                   reportEntry(courierReport("DTR dropped"), "05:00:10") +
                                   reportEntry(shortReport("Local Hang Up"), "05:10:10") +
                                   reportEntry(courierReport("Loss of carrier"), "05:20:10") +
                                   reportEntry(shortReport("Retrain Failed"), "05:30:10");
  inputs.logs["mixed.log"].modified = CalendarDate{2027, 1, 1};
  options.by = PeriodKind::day;
  run(OutputForm::csv, {"mixed.log"});
  // Bad are the Courier's Loss of carrier and the short report's Retrain Failed, 2 of 4. The mean
  // of 1 and the median of 26400 rest on the two Courier reports; a short report has neither
  // figure and is not taken as zero.
  EXPECT_EQ(output.text,
            "period,calls,not_listening,bad_share,fcs_mean,retrains_mean,speed_median\n"
            "2027-01-01,4,0,0.5,,1,26400\n");
}

TEST_F(StatsTimeRun, AnAlertThatHoldsIsExitCodeThreeAndNamedOnStandardOutput) {
  // The flag is true for an alarm above the limit and false for one below it. Bad is 50%, the
  // undated entry included, so the first holds; 6 calls are not below 1, so the second does not.
  options.alerts = {AlertCondition{AlertFigure::bad, true, 25},
                    AlertCondition{AlertFigure::calls, false, 1}};
  const StatsOutcome outcome = run(OutputForm::summary);
  EXPECT_EQ(outcome.exitCode, 3);
  EXPECT_TRUE(output.text.ends_with("\nalert: bad is 50%, above the limit 25%\n")) << output.text;
  output.text.clear();
  // This day has a single call, Local Hang Up, so bad is 0% and calls is 1. A figure equal to its
  // limit raises no alarm: 1 is not below 1.
  options.selection = {CalendarDate{2025, 12, 21}, CalendarDate{2025, 12, 21}};
  EXPECT_EQ(run(OutputForm::summary).exitCode, 0) << output.text;
  EXPECT_EQ(output.text.find("alert:"), std::string::npos);
}

TEST_F(StatsTimeRun, AnUnreadableFileWinsOverAnAlertAndBothAreTold) {
  options.alerts = {AlertCondition{AlertFigure::bad, true, 25}};
  // fido.log alone has one good ending and one bad, so bad is 50% again. Code 1 comes before 3, so
  // a caller who sees 3 knows that no file failed.
  const StatsOutcome outcome = run(OutputForm::summary, {"fido.log", "gone.log"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_NE(output.text.find("alert: bad is 50%, above the limit 25%\n"), std::string::npos);
  EXPECT_EQ(outcome.diagnostics,
            std::vector<std::string>{"korvex-stats: gone.log: No such file or directory"});
}

TEST_F(StatsTimeRun, RowsKeepStandardOutputTheirsAndTellTheAlertOnStandardError) {
  options.alerts = {AlertCondition{AlertFigure::bad, true, 25}};
  // An alarm among rows or markup would upset a program that reads them, so in these forms it goes
  // to the diagnostics. The exit code is 3 as with the summary.
  for (const OutputForm form : {OutputForm::csv, OutputForm::json, OutputForm::html}) {
    output.text.clear();
    const StatsOutcome outcome = run(form);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_EQ(output.text.find("alert"), std::string::npos) << output.text.substr(0, 200);
    EXPECT_EQ(outcome.diagnostics,
              std::vector<std::string>{"korvex-stats: alert: bad is 50%, above the limit 25%"});
  }
}

TEST_F(StatsTimeRun, TheDigestIsYesterdayBesideTheWeekBefore) {
  // The digest judges alarms on yesterday's calls alone: 3 is above 2. The seven days beside it
  // hold one call, that of 2026-12-31.
  options.alerts = {AlertCondition{AlertFigure::calls, true, 2}};
  const StatsOutcome outcome = run(OutputForm::digest);
  EXPECT_EQ(outcome.exitCode, 3);
  EXPECT_TRUE(
      output.text.starts_with("korvex-stats digest: 2027-01-01\n"
                              "beside the seven days before it: 2026-12-25 to "
                              "2026-12-31\n"))
      << output.text;
  EXPECT_NE(output.text.find("\ncalls                             3               1\n"),
            std::string::npos)
      << output.text;
  EXPECT_NE(output.text.find("Retrain Failed"), std::string::npos);
  EXPECT_NE(output.text.find("\nAlerts:\n  calls is 3, above the limit 2\n"), std::string::npos);
}

// A node with a log per line: each rotation set apart, named by its newest file.
TEST_F(StatsTimeRun, ByFileSplitsTheTablesAndTheAlarmsByRotationSet) {
  options.byFile = true;
  run(OutputForm::summary);
  EXPECT_TRUE(output.text.starts_with("== fido.log ==\nEntries          4\n")) << output.text;
  EXPECT_NE(output.text.find("\n\n== - ==\nEntries          2\n"), std::string::npos)
      << output.text;
  output.text.clear();
  options.by = PeriodKind::month;
  options.alerts = {AlertCondition{AlertFigure::bad, true, 40}};
  const StatsOutcome outcome = run(OutputForm::csv);
  // Alarms are judged on a whole set, not on a period: fido.log has 2 bad of 4, though January
  // alone, with 1 of 3, is under 40%. Standard input has 1 bad of 2 through the undated No
  // Carrier, which counts for the alarm but has no row, so its one row shows a bad share of 0.
  EXPECT_EQ(output.text,
            "file,period,calls,not_listening,bad_share,fcs_mean,retrains_mean,speed_median\n"
            "fido.log,2026-12,1,0,1,,,\n"
            "fido.log,2027-01,3,0,0.3333333333333333,,,\n"
            "-,2025-12,1,0,0,,,\n");
  EXPECT_EQ(outcome.exitCode, 3);
  EXPECT_EQ(
      outcome.diagnostics,
      (std::vector<std::string>{"korvex-stats: alert: fido.log: bad is 50%, above the limit 40%",
                                "korvex-stats: alert: -: bad is 50%, above the limit 40%"}));
}

// With --by-file the page is one, a section per rotation set in the order read, each charting
// its own periods; its alarms are named by set.
TEST_F(StatsTimeRun, ByFileDrawsOnePageWithASectionAndItsPeriodsPerRotationSet) {
  options.byFile = true;
  options.by = PeriodKind::month;
  options.alerts = {AlertCondition{AlertFigure::bad, true, 40}};
  const StatsOutcome outcome = run(OutputForm::html);
  EXPECT_EQ(outcome.exitCode, 3);
  // A copy, since output.text is cleared further down and the page is then compared with the one
  // put into a file.
  const std::string page = output.text;
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  // The search starts past the first match, to show that the sets share one page and are not two
  // pages in a row.
  EXPECT_EQ(page.find("<!DOCTYPE html>", 1), std::string::npos);
  const std::size_t first = page.find("<section class=\"set\" id=\"set-1\">\n<h2>fido.log</h2>");
  const std::size_t second = page.find("<section class=\"set\" id=\"set-2\">\n<h2>-</h2>");
  ASSERT_NE(first, std::string::npos) << page;
  ASSERT_NE(second, std::string::npos) << page;
  // Both hits and their order are asserted before the page is cut: substr throws when it starts at
  // npos, and second - first would wrap round if the sections came the other way.
  ASSERT_LT(first, second);
  const std::string rotated = page.substr(first, second - first);
  const std::string input = page.substr(second);
  EXPECT_NE(rotated.find("<tr><td>2026-12</td><td class=\"n\">1</td>"), std::string::npos);
  EXPECT_NE(rotated.find("<tr><td>2027-01</td><td class=\"n\">3</td>"), std::string::npos);
  // Each section is also searched for a period of the other set, which would show up if both were
  // drawn from common figures.
  EXPECT_EQ(rotated.find("2025-12"), std::string::npos);
  EXPECT_NE(input.find("<tr><td>2025-12</td><td class=\"n\">1</td>"), std::string::npos);
  EXPECT_EQ(input.find("2027-01"), std::string::npos);
  EXPECT_NE(page.find("Period covered: 2025-12-21 to 2027-01-01. Dated: 5 of 6 entries"),
            std::string::npos);
  EXPECT_EQ(
      outcome.diagnostics,
      (std::vector<std::string>{"korvex-stats: alert: fido.log: bad is 50%, above the limit 40%",
                                "korvex-stats: alert: -: bad is 50%, above the limit 40%"}));

  // Into a file: the page put in place once, the alarms on standard output.
  output.text.clear();
  options.htmlPath = "lines.html";
  // Calls runStats directly, because run would set the path back to a dash. Form and files are
  // still those of the run above.
  StatsHost host{inputs, output, wholeFiles, Presentation{}};
  EXPECT_EQ(runStats(options, host).exitCode, 3);
  EXPECT_EQ(wholeFiles.files["lines.html"], page);
  // With the page in a file, standard output is free and takes the alarms.
  EXPECT_EQ(output.text,
            "alert: fido.log: bad is 50%, above the limit 40%\n"
            "alert: -: bad is 50%, above the limit 40%\n");
}

}  // namespace
}  // namespace korvex::stats
