// korvex-stats over time, the real binary on small logs: the date columns for every form of a
// mailer's dated line, the year from the file's modification time or --year, a rotation set
// read oldest first, the period chosen and the words that choose it; and a synthesised year
// whose bad July the weeks show and an alarm catches.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/korvex_stats_gzip.h"
#include "e2e/korvex_stats_run.h"
#include "e2e/korvex_stats_year_log.h"
#include "support/binkd_poll.h"
#include "support/e2e_harness.h"
#include "unit/stats/stats_logs.h"

namespace korvex::e2e {
namespace {

using namespace stats::testlogs;

// The last two CSV columns of each row: date,datetime.
std::vector<std::string> datesOf(const std::string& csv) {
  std::vector<std::string> dates;
  std::size_t at = csv.find('\n') + 1;
  while (at < csv.size()) {
    const std::size_t end = csv.find('\n', at);
    const std::string row = csv.substr(at, end - at);
    // The inner search finds the last comma and the outer one the comma before it. Counting from
    // the right keeps commas inside a quoted reason from shifting the result. A row ending in
    // 720,2026-12-21,2026-12-21T05:40:00 gives the two dates with the comma between them, and an
    // undated row gives a lone comma.
    dates.push_back(row.substr(row.rfind(',', row.rfind(',') - 1) + 1));
    at = end + 1;
  }
  return dates;
}

struct FormCase {
  std::string name;
  std::string mailerLine;  // before an entry stamped 05:40:00
  std::string modified;    // the file's modification time, for touch -d
  std::string dates;       // the entry's date,datetime
};

// GoogleTest finds this by the parameter's type and prints the case's name in place of the raw
// fields.
void PrintTo(const FormCase& c, std::ostream* out) {
  *out << c.name;
}

class KorvexStatsDateForms : public testing::TestWithParam<FormCase> {};

TEST_P(KorvexStatsDateForms, DatesTheEntryAfterTheLine) {
  TempDir dir;
  const std::string log = dir.file("fido.log");
  // The entry itself carries only a time of day, so its date can come only from the mailer's line
  // before it.
  writeFileBytes(log, GetParam().mailerLine + "\r\n" +
                          reportEntry(shortReport("Loss of Carrier"), "05:40:00"));
  // This has to follow the write, which would set the modification time to the present.
  support::touchFile(log, GetParam().modified);
  const RunResult run = runProgram(statsBinary, {"--csv", log});
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(datesOf(run.output), std::vector<std::string>{GetParam().dates}) << run.output;
}

// A line without a year takes one that does not put it after the file's modification time: 31 Dec
// in a file changed on 2 January 2027 is 2026. A year in the log itself wins, so the day header
// gives 2026 although the file dates from 2030. A zone or fraction in the line does not shift the
// entry's time. A time with no date leaves both columns empty; the modification time alone dates
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Forms, KorvexStatsDateForms,
    testing::Values(FormCase{"bink", "+ 21 Dec 05:33:24 [30287] call to 2:5020/1@fidonet",
                             "2026-12-22 10:00", "2026-12-21,2026-12-21T05:40:00"},
                    FormCase{"bink_blank_severity_one_digit_day", "   1 dec 05:33:24 [30286] BEGIN",
                             "2026-12-22 10:00", "2026-12-01,2026-12-01T05:40:00"},
                    // A December date in a file changed in January is last year's.
                    FormCase{"bink_year_before_the_modification", "+ 31 Dec 05:33:24 [1] call",
                             "2027-01-02 10:00", "2026-12-31,2026-12-31T05:40:00"},
                    FormCase{
                        "day_header_gives_the_year",
                        "----------  Mon 21 Dec 26, BinkleyTerm 2.60\r\n+ 21 Dec 05:33:24 call",
                        "2030-06-01 10:00", "2026-12-21,2026-12-21T05:40:00"},
                    FormCase{"syslog", "Dec  1 05:33:24 node binkd[13]: call", "2026-12-22 10:00",
                             "2026-12-01,2026-12-01T05:40:00"},
                    FormCase{"iso_with_fraction_and_zone", "2025-03-09T05:33:24.123+01:00 call",
                             "2026-12-22 10:00", "2025-03-09,2025-03-09T05:40:00"},
                    // 05:40 is more than two hours before 23:10: the entry comes after midnight.
                    FormCase{"midnight_passed", "2026-12-31 23:10:00 call", "2027-01-02 10:00",
                             "2027-01-01,2027-01-01T05:40:00"},
                    FormCase{"no_dated_line", "+ 05:33:24 Connect 14400", "2026-12-22 10:00", ","}),
    [](const auto& tested) { return tested.param.name; });

TEST(KorvexStatsTime, StandardInputTakesTheYearGiven) {
  TempDir dir;
  writeFileBytes(dir.file("in.log"), "+ 21 Dec 05:33:24 [1] call\r\n" +
                                         reportEntry(shortReport("Local Hang Up"), "05:40:00"));
  // The year comes from --year here, and the day and month still come from the mailer's line.
  const RunResult run = runProgram(
      "/bin/sh", {"-c", "\"$0\" --csv --year 2019 - <\"$1\"", statsBinary, dir.file("in.log")});
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(datesOf(run.output), std::vector<std::string>{"2019-12-21,2019-12-21T05:40:00"});
}

// logrotate's files given in the shell's order are read oldest first, and a newer file's first
// entry takes the older file's last date.
TEST(KorvexStatsTime, ReadsARotationSetOldestFirst) {
  TempDir dir;
  const std::string current = dir.file("system.log");
  const std::string one = dir.file("system.log.1");
  const std::string two = dir.file("system.log.2.gz");
  writeFileBytes(two, gzipBytes("+ 30 Dec 22:00:00 [1] call\r\n" +
                                reportEntry(shortReport("Two"), "22:00:05")));
  writeFileBytes(one, reportEntry(shortReport("One"), "23:00:00"));
  writeFileBytes(current, reportEntry(shortReport("Now"), "01:00:00"));
  // All three files get the same modification time, so only their names can give the reading
  // order. The time, early on 1 January 2027, also places 30 Dec in 2026.
  for (const std::string& file : {current, one, two}) support::touchFile(file, "2027-01-01 02:00");
  const RunResult run = runProgram(statsBinary, {"--csv", current, one, two});
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  const std::string csv = run.output.substr(run.output.find('\n') + 1);
  EXPECT_TRUE(csv.starts_with(two + ",1,3,22:00:05,report,Two,")) << csv;
  // The entry numbers 2 and 3 show that these files were read after the oldest one.
  EXPECT_NE(csv.find("\n" + one + ",2,2,23:00:00,report,One,"), std::string::npos) << csv;
  EXPECT_NE(csv.find("\n" + current + ",3,2,01:00:00,report,Now,"), std::string::npos) << csv;
  // Only the oldest log has a dated line. The entry at 23:00:00 is later in the day than 22:00:05
  // and keeps 30 December; 01:00:00 is far earlier than 23:00:00, so it moves on to the 31st.
  EXPECT_EQ(datesOf(run.output), (std::vector<std::string>{"2026-12-30,2026-12-30T22:00:05",
                                                           "2026-12-30,2026-12-30T23:00:00",
                                                           "2026-12-31,2026-12-31T01:00:00"}));
}

struct WordCase {
  std::vector<std::string> args;
  std::string problem;
};

TEST(KorvexStatsTime, ABadWordIsAUsageErrorAndNothingIsRead) {
  for (const WordCase& c :
       {WordCase{{"--since", "yesterdy"},
                 "--since needs a date (YYYY-MM-DD, today, yesterday or -Nd), not 'yesterdy'"},
        WordCase{{"--day", "2026-13-01"},
                 "--day needs a date (YYYY-MM-DD, today, yesterday or -Nd), not '2026-13-01'"},
        WordCase{{"--by", "hour"}, "--by needs day, week or month"},
        WordCase{{"--alert", "fcs>>5"}, "--alert: 'fcs>>5' needs a number after its sign"}}) {
    std::vector<std::string> args = c.args;
    // The path does not exist, so opening it would add an error of its own; the exact text
    // expected below shows that the words are checked first.
    args.push_back("/nonexistent/fido.log");
    const RunResult run = runProgram(statsBinary, args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errorOutput,
              "korvex-stats: " + c.problem + "\nTry 'korvex-stats --help' for more information.\n");
  }
}

class KorvexStatsYear : public testing::Test {
 protected:
  void SetUp() override {
    writeFileBytes(log_, yearOfLog());
    // Set after the write, and at the end of 2026, so that no line of that year lies after the
    // file's modification time.
    support::touchFile(log_, "2026-12-31 23:00:00");
  }

  RunResult stats(std::vector<std::string> args) {
    args.push_back(log_);
    return runProgram(statsBinary, args);
  }

  // The order of these two matters: members are initialised as declared, and log_ takes its path
  // from dir_.
  TempDir dir_;
  std::string log_ = dir_.file("system.log");
};

// Week by week, the three bad weeks of July stand out in every figure, and only they.
TEST_F(KorvexStatsYear, TheWeeksShowTheBadJuly) {
  const RunResult run = stats({"--by", "week", "--csv"});
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  std::vector<std::string> bad;
  std::size_t weeks = 0;
  std::size_t at = run.output.find('\n') + 1;
  ASSERT_EQ(run.output.substr(0, at),
            "period,calls,not_listening,bad_share,fcs_mean,retrains_mean,speed_median\n");
  while (at < run.output.size()) {
    const std::size_t end = run.output.find('\n', at);
    std::vector<std::string> fields;
    // The added comma ends the last field like the others, so the loop below needs no special case
    // for it. Splitting at plain commas will do because these columns hold only a period and
    // numbers.
    std::string row = run.output.substr(at, end - at) + ",";
    for (std::size_t from = 0, comma; (comma = row.find(',', from)) != std::string::npos;
         from = comma + 1)
      fields.push_back(row.substr(from, comma - from));
    // Stops the test before fields 3 and 4 are used, which would not exist in a shorter row.
    ASSERT_EQ(fields.size(), 7u) << row;
    ++weeks;
    // bad_share is a fraction, so 0.3 means 30 percent, whereas --alert takes a percentage. A week
    // counts as bad only if the share and the FCS mean are both high.
    if (std::stod(fields[3]) > 0.3 && std::stod(fields[4]) > 5) bad.push_back(fields[0]);
    at = end + 1;
  }
  // 1 January 2026 is a Thursday, so by ISO weeks the year has 53, the last of them running into
  // January 2027.
  EXPECT_EQ(weeks, 53u);
  EXPECT_EQ(bad, (std::vector<std::string>{"2026-W28", "2026-W29", "2026-W30"}));
}

TEST_F(KorvexStatsYear, TheAlarmFiresOnABadWeekAndNotOnAGoodOne) {
  // The second of the three bad weeks, 13 to 19 July, has to break all three limits, and a week in
  // March none.
  const std::string conditions = "bad>25%,fcs>5,speed<12000";
  const RunResult bad =
      stats({"--since", "2026-07-13", "--until", "2026-07-19", "--alert", conditions});
  EXPECT_EQ(bad.exitCode, 3) << bad.errorOutput;
  EXPECT_NE(bad.output.find("\nalert: bad is "), std::string::npos) << bad.output;
  // The alerts follow the order of the conditions. The exact share of bad calls is left open,
  // while the FCS and speed figures are fixed, so a change to the synthesised log may need new
  // numbers here.
  EXPECT_NE(bad.output.find("%, above the limit 25%\nalert: fcs is 28, above the limit 5\n"
                            "alert: speed is 9600, below the limit 12000\n"),
            std::string::npos)
      << bad.output;
  const RunResult good =
      stats({"--since", "2026-03-09", "--until", "2026-03-15", "--alert", conditions});
  EXPECT_EQ(good.exitCode, 0) << good.output;
  EXPECT_EQ(good.output.find("alert:"), std::string::npos);
  // The digest of a bad day beside the good week before it.
  const RunResult digest = stats({"--digest", "--day", "2026-07-06", "--alert", conditions});
  // The alarm keeps its exit code of 3 in the digest, so a scheduled job can test it in either
  // form.
  EXPECT_EQ(digest.exitCode, 3);
  EXPECT_TRUE(
      digest.output.starts_with("korvex-stats digest: 2026-07-06\n"
                                "beside the seven days before it: 2026-06-29 to "
                                "2026-07-05\n"))
      << digest.output;
  // The digest lists its alerts under a heading, where the summary starts a line with alert: for
  // each.
  EXPECT_NE(digest.output.find("\nAlerts:\n  bad is "), std::string::npos) << digest.output;
}

TEST_F(KorvexStatsYear, TheSummaryNamesThePeriodAndTheWeeks) {
  const RunResult run = stats({"--by", "month"});
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  // 7300 entries over 365 days is 20 a day on average. Having every entry dated matters, since one
  // without a date could not be placed in a month.
  EXPECT_NE(run.output.find("Period           2026-01-01 to 2026-12-31\n"
                            "Dated            7300 of 7300 entries (100.0%)\n"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("\n  2026-07     "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\n  2026-12     "), std::string::npos);
}

TEST_F(KorvexStatsYear, AnEmptySelectionSaysSo) {
  // The log covers only 2026, so this day selects nothing. That is not an error, and the message
  // names the period asked for instead of saying that the log has no entries.
  const RunResult run = stats({"--day", "2025-07-01"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "no KORVEX entries in 2025-07-01\n");
  const RunResult page = stats({"--html", "-", "--day", "2025-07-01"});
  EXPECT_NE(page.output.find("<p class=\"none\">No KORVEX entries in 2025-07-01.</p>"),
            std::string::npos);
}

}  // namespace
}  // namespace korvex::e2e
