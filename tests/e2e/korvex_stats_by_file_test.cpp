// korvex-stats --by-file --html, the real binary on a node's two lines, each with its own
// rotated log: one page, a section per rotation set in the order read, each with only its own
// entries and weeks, the alarms named by set.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "e2e/korvex_stats_gzip.h"
#include "e2e/korvex_stats_run.h"
#include "support/binkd_poll.h"
#include "support/e2e_harness.h"
#include "unit/stats/page_parts.h"
#include "unit/stats/stats_logs.h"

namespace korvex::e2e {
namespace {

using namespace stats::testlogs;
using namespace stats::testpages;

// A call's mailer line with its date, then KORVEX's entry.
std::string call(const std::string& date, const std::string& reason) {
  return "+ " + date + " 05:33:24 [1] call to 2:5020/1@fidonet\r\n" +
         reportEntry(zyxelReport(reason), "05:40:00");
}

class KorvexStatsByFile : public testing::Test {
 protected:
  // ttyS1: a bad first week of December in its older files, good calls since; ttyS2 only good
  // calls, in the week before Christmas.
  void SetUp() override {
    writeFileBytes(dir_.file("ttyS1.log.2.gz"), gzipBytes(call("01 Dec", "Loss of Carrier") +
                                                          call("02 Dec", "Loss of Carrier")));
    writeFileBytes(dir_.file("ttyS1.log.1"),
                   call("03 Dec", "Retrain Failed") + call("03 Dec", "Retrain Failed"));
    writeFileBytes(dir_.file("ttyS1.log"),
                   call("15 Dec", "Local Hang Up") + call("16 Dec", "Local Hang Up"));
    writeFileBytes(dir_.file("ttyS2.log.1"),
                   call("21 Dec", "Remote Hang Up") + call("22 Dec", "Remote Hang Up"));
    writeFileBytes(dir_.file("ttyS2.log"), call("23 Dec", "Local Hang Up"));
    for (const char* name :
         {"ttyS1.log.2.gz", "ttyS1.log.1", "ttyS1.log", "ttyS2.log.1", "ttyS2.log"})
      support::touchFile(dir_.file(name), "2026-12-31 23:00:00");
  }

  RunResult stats(std::vector<std::string> args) {
    // The shell's order of ttyS*.log*.
    for (const char* name :
         {"ttyS1.log", "ttyS1.log.1", "ttyS1.log.2.gz", "ttyS2.log", "ttyS2.log.1"})
      args.push_back(name);
    RunOptions inDirectory;
    inDirectory.workingDirectory = dir_.path();
    return runProgram(statsBinary, args, {}, OutputMode::plain, inDirectory);
  }

  TempDir dir_;
};

TEST_F(KorvexStatsByFile, OnePageHasASectionPerRotationSetWithItsOwnTablesAndWeeks) {
  const RunResult run =
      stats({"--by-file", "--by", "week", "--alert", "bad>50%", "--html", "lines.html"});
  // The first line's bad week crosses the limit over its set; the second line's does not.
  EXPECT_EQ(run.exitCode, 3) << run.errorOutput;
  EXPECT_EQ(run.output, "alert: ttyS1.log: bad is 66.67%, above the limit 50%\n");
  EXPECT_EQ(run.errorOutput, "");
  const std::string page = readFileBytes(dir_.file("lines.html"));
  EXPECT_NE(page.find("<p class=\"files\">ttyS1.log, ttyS1.log.1, ttyS1.log.2.gz, ttyS2.log, "
                      "ttyS2.log.1</p>"),
            std::string::npos);
  EXPECT_NE(page.find("Period covered: 2026-12-01 to 2026-12-23. Dated: 9 of 9 entries"),
            std::string::npos)
      << page;

  const std::string first = setSection(page, "set-1");
  const std::string second = setSection(page, "set-2");
  ASSERT_TRUE(first.starts_with("<section class=\"set\" id=\"set-1\">\n<h2>ttyS1.log</h2>\n"))
      << page;
  ASSERT_TRUE(second.starts_with("<section class=\"set\" id=\"set-2\">\n<h2>ttyS2.log</h2>\n"));
  EXPECT_LT(page.find(first), page.find(second));
  EXPECT_EQ(setSection(page, "set-3"), "");

  EXPECT_NE(first.find("<tr><th>Entries</th><td class=\"n\">6</td></tr>"), std::string::npos);
  EXPECT_EQ(tableLabels(first, "Reason"),
            (std::vector<std::string>{"Loss of Carrier", "Retrain Failed", "Local Hang Up"}));
  EXPECT_NE(first.find("<tr><td>2026-W49</td><td class=\"n\">4</td>"), std::string::npos);
  EXPECT_NE(first.find("<tr><td>2026-W51</td><td class=\"n\">2</td>"), std::string::npos);
  EXPECT_EQ(first.find("2026-W52"), std::string::npos);
  EXPECT_NE(first.find("<svg class=\"trend bad-share\""), std::string::npos);

  EXPECT_NE(second.find("<tr><th>Entries</th><td class=\"n\">3</td></tr>"), std::string::npos);
  EXPECT_EQ(tableLabels(second, "Reason"),
            (std::vector<std::string>{"Remote Hang Up", "Local Hang Up"}));
  EXPECT_NE(second.find("<tr><td>2026-W52</td><td class=\"n\">3</td>"), std::string::npos);
  EXPECT_EQ(second.find("2026-W49"), std::string::npos);

  const std::vector<std::string> ids = attributeValues(page, "id");
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  EXPECT_EQ(attributeValues(page, "href"), (std::vector<std::string>{"#set-1", "#set-2"}));
}

// Without a period of its own, a set's section says so and the page is still whole.
TEST_F(KorvexStatsByFile, ASetWithNothingInTheChosenPeriodSaysSo) {
  const RunResult run = stats({"--by-file", "--day", "2026-12-22", "--html", "-"});
  EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
  const std::string first = setSection(run.output, "set-1");
  EXPECT_EQ(first,
            "<section class=\"set\" id=\"set-1\">\n<h2>ttyS1.log</h2>\n"
            "<p class=\"none\">No KORVEX entries in 2026-12-22.</p>\n")
      << run.output;
  EXPECT_NE(setSection(run.output, "set-2").find("<svg class=\"reasons\""), std::string::npos);
  EXPECT_TRUE(run.output.ends_with("</section>\n</body>\n</html>\n"));
}

}  // namespace
}  // namespace korvex::e2e
