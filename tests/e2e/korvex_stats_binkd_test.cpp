// The dated lines the real binkd from Debian writes, polling a node at a closed port under
// faketime across a midnight that is also a year's end: every line it writes is read as dated
// with the faked date, and entries between its runs are dated by them, down to the entries the
// real korvex logs into the same file between binkd's runs, as korvex-stats reads them.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "stats/dated_line.h"
#include "stats/entry_dating.h"
#include "support/binkd_poll.h"
#include "support/e2e_harness.h"
#include "support/temp_dir.h"

namespace korvex {
namespace {

using support::BinkdPoller;
using support::TempDir;

std::vector<std::string> linesOf(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

class BinkdLogTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto binkd = support::findBinkd();
    if (!binkd) GTEST_SKIP() << "binkd is not installed (Debian package binkd)";
    if (!support::findFaketime()) GTEST_SKIP() << "faketime is not installed (package faketime)";
    poller_.emplace(*binkd, dir_.file("binkd.log"));
  }

  // The lines one poll at `fakeTime` adds to the log.
  std::vector<std::string> pollAt(const std::string& fakeTime) {
    const std::size_t before = support::readFileBytes(dir_.file("binkd.log")).size();
    EXPECT_EQ(poller_->poll(fakeTime), 0);
    return linesOf(std::string_view(support::readFileBytes(dir_.file("binkd.log"))).substr(before));
  }

  TempDir dir_;
  std::optional<BinkdPoller> poller_;
};

TEST_F(BinkdLogTest, EveryLineItWritesIsDatedInBinkStyle) {
  const std::vector<std::string> lines = pollAt("2026-12-21 05:33:24");
  std::set<char> severities;
  std::size_t dated = 0;
  for (const std::string& line : lines) {
    if (line.empty()) continue;  // binkd begins each run with an empty line
    const auto date = stats::dateOfLine(line);
    ASSERT_TRUE(date) << line;
    EXPECT_EQ(date->form, stats::LineDate::Form::bink) << line;
    EXPECT_EQ(date->month, 12u) << line;
    EXPECT_EQ(date->day, 21u) << line;
    ASSERT_TRUE(date->seconds) << line;
    EXPECT_GE(*date->seconds, 5u * 3600 + 33 * 60 + 24) << line;
    severities.insert(line[0]);
    ++dated;
  }
  EXPECT_GE(dated, 4u);
  // Blank for the ordinary lines, "+" for the call, "?" for the refused connection.
  EXPECT_TRUE(severities.contains(' '));
  EXPECT_TRUE(severities.contains('+'));
  EXPECT_TRUE(severities.contains('?'));
}

TEST_F(BinkdLogTest, EntriesBetweenItsRunsAreDatedAcrossMidnightAndTheYearsEnd) {
  const std::vector<std::string> lastYear = pollAt("2026-12-31 23:50:00");
  const std::vector<std::string> afterMidnight = pollAt("2027-01-01 00:05:00");
  const std::vector<std::string> anHourLater = pollAt("2027-01-01 01:00:00");
  // The log's modification date gives the year of its dates, which carry none.
  support::touchFile(dir_.file("binkd.log"), "2027-01-01 01:00:05");
  const support::FileDate modified = support::modificationDate(dir_.file("binkd.log"));

  stats::EntryDating dating;
  dating.startFile({stats::CalendarDate{modified.year, modified.month, modified.day}, std::nullopt},
                   false);
  auto feed = [&](const std::vector<std::string>& lines) {
    for (const std::string& line : lines) dating.line(line);
  };
  auto dateOf = [&](std::string_view stamp) {
    const auto date = dating.entry(stamp);
    return date ? stats::dateTimeText(date->date, *date->seconds) : std::string("none");
  };
  EXPECT_EQ(dateOf("23:40:00"), "none");  // nothing before it dates it
  feed(lastYear);
  EXPECT_EQ(dateOf("23:55:00"), "2026-12-31T23:55:00");
  EXPECT_EQ(dateOf("00:00:01"), "2027-01-01T00:00:01");  // no binkd run between: midnight passed
  feed(afterMidnight);
  EXPECT_EQ(dateOf("00:06:00"), "2027-01-01T00:06:00");
  feed(anHourLater);
  EXPECT_EQ(dateOf("00:59:00"), "2027-01-01T00:59:00");  // a step back of a minute: the same day
}

// korvex and binkd write one log, each at its faked time; korvex-stats dates korvex's entries by
// binkd's lines: none before binkd's first line, the old year's last day, the new year after
// midnight with and without binkd's lines between, and a clock set back a minute.
TEST_F(BinkdLogTest, KorvexStatsDatesTheEntriesOfRealRunsBetweenBinkdsRuns) {
  const std::string log = dir_.file("binkd.log");
  const std::string faketime = *support::findFaketime();
  std::vector<std::string> expected;
  const auto korvexAt = [&](const std::string& when, const std::string& date) {
    e2e::ModemSimulator modem(KORVEX_MODEM_BINARY, {"--reason", "Loss of Carrier"});
    // faketime preloads its library ahead of the sanitizers' runtime in a sanitized build.
    const e2e::RunResult run =
        e2e::runProgram(faketime, {when, KORVEX_BINARY, "COM1:", log, "LONG"},
                        {{"KORVEX_COM1", modem.device()},
                         {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    expected.push_back(date);
  };
  korvexAt("2026-12-31 23:40:00", "");
  pollAt("2026-12-31 23:50:00");
  korvexAt("2026-12-31 23:55:00", "2026-12-31");
  korvexAt("2027-01-01 00:00:30", "2027-01-01");
  pollAt("2027-01-01 00:05:00");
  korvexAt("2027-01-01 00:06:00", "2027-01-01");
  pollAt("2027-01-01 01:00:00");
  korvexAt("2027-01-01 00:59:00", "2027-01-01");
  support::touchFile(log, "2027-01-01 01:00:05");

  const e2e::RunResult csv = e2e::runProgram(KORVEX_STATS_BINARY, {"--csv", log});
  ASSERT_EQ(csv.exitCode, 0) << csv.errorOutput;
  std::vector<std::string> rows = linesOf(csv.output);
  ASSERT_EQ(rows.size(), expected.size() + 1) << csv.output;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::string& row = rows[i + 1];
    // ...,stamp,kind,...,date,datetime: the date-time is the date and the entry's own stamp.
    const std::string stamp = row.substr(row.find(",report,") - 8, 8);
    const std::string dates = row.substr(row.rfind(',', row.rfind(',') - 1) + 1);
    const std::string want =
        expected[i].empty() ? std::string(",") : expected[i] + "," + expected[i] + "T" + stamp;
    EXPECT_EQ(dates, want) << row;
  }
}

}  // namespace
}  // namespace korvex
