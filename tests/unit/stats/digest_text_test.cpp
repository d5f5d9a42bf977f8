// The digest for mail: the period beside the seven days before it, figure by figure, the top
// reasons shown inert, and the alerts.

#include "stats/digest_text.h"

#include <gtest/gtest.h>

#include <string>

#include "unit/stats/entry_builders.h"

namespace korvex::stats {
namespace {

using testentries::report;

// Checks which days a digest covers and the text it makes of them. digestPeriod and
// sevenDaysBefore choose the days, and a DigestInput then carries both sets of figures, the top
// reasons and the alerts to digestText, which lays them out. The whole text is compared once,
// column by column; the later tests look only for the parts that change when there is no data or
// no alert condition. Bounds count as inclusive, and a selection open at one end has no number of
// days, given as 0.
TEST(DigestPeriodTest, IsYesterdayWithoutASelection) {
  const DateSelection period = digestPeriod({}, {2027, 1, 1});
  EXPECT_EQ(selectionText(period), "2026-12-31");
  EXPECT_EQ(daysIn(period), 1u);
  const DateSelection given{CalendarDate{2026, 12, 1}, CalendarDate{2026, 12, 21}};
  EXPECT_EQ(selectionText(digestPeriod(given, {2027, 1, 1})), "2026-12-01 to 2026-12-21");
  EXPECT_EQ(daysIn(given), 21u);
  EXPECT_EQ(selectionText(sevenDaysBefore({2027, 1, 3})), "2026-12-27 to 2027-01-02");
  EXPECT_EQ(selectionText({CalendarDate{2026, 12, 1}, std::nullopt}), "since 2026-12-01");
  EXPECT_EQ(selectionText({std::nullopt, CalendarDate{2026, 12, 1}}), "until 2026-12-01");
  EXPECT_EQ(selectionText({}), "the whole log");
  EXPECT_EQ(daysIn({CalendarDate{2026, 12, 1}, std::nullopt}), 0u);
}

DigestInput badDayAfterAGoodWeek() {
  DigestInput input;
  input.period.dates = {CalendarDate{2026, 12, 21}, CalendarDate{2026, 12, 21}};
  input.before.dates = sevenDaysBefore({2026, 12, 21});
  input.period.figures.add(report("Retrain Failed", 4800, 40, 2), ModemFamily::zyxel);
  input.period.figures.add(report("Retrain Failed", 7200, 20, 1), ModemFamily::zyxel);
  input.period.figures.add(report("Local Hang Up", 9600, 10, 0), ModemFamily::zyxel);
  // Together with the silent entry below these make 15 calls in the earlier week, or 15 / 7 = 2.14
  // a day. The FCS mean stays 14 / 14 = 1, as the silent entry has no report to count.
  for (int i = 0; i < 14; ++i)
    input.before.figures.add(report("Local Hang Up", 16800, 1, 0), ModemFamily::zyxel);
  LogEntry silent;
  silent.kind = EntryKind::notListening;
  input.before.figures.add(silent, ModemFamily::zyxel);
  // Set by hand and not drawn from the figures. The second holds an escape byte that could drive a
  // terminal, and the digest must show it as a question mark.
  input.topReasons = {{"Retrain Failed", 2}, {"Local\x1b[2J Hang Up", 1}};
  // Only the period's own figures are measured against the conditions; the week before serves for
  // comparison alone.
  input.alerts = crossings(readAlerts("bad>25%,speed<9600").conditions, input.period.figures);
  return input;
}

TEST(DigestTextTest, SetsThePeriodBesideTheWeekBefore) {
  // For the period the FCS mean is (40 + 20 + 10) / 3 = 23.33, the retrain mean 3 / 3 = 1, and two
  // bad endings of three give 66.67%.
  EXPECT_EQ(digestText(badDayAfterAGoodWeek(), false),
            "korvex-stats digest: 2026-12-21\n"
            "beside the seven days before it: 2026-12-14 to 2026-12-20\n"
            "\n"
            "                        this period   7 days before\n"
            "calls                             3              15\n"
            "calls a day                       3            2.14\n"
            "not listening                     0               1\n"
            "bad endings                  66.67%              0%\n"
            "FCS errors, mean              23.33               1\n"
            "retrains, mean                    1               0\n"
            "speed, median                  7200           16800\n"
            "\n"
            "Top reasons:\n"
            "      2  Retrain Failed\n"
            "      1  Local?[2J Hang Up\n"
            "\n"
            "Alerts:\n"
            "  bad is 66.67%, above the limit 25%\n"
            "  speed is 7200, below the limit 9600\n");
}

TEST(DigestTextTest, AnEmptyPeriodShowsNoValuesAndNoReasons) {
  DigestInput input;
  input.period.dates = {CalendarDate{2026, 12, 21}, CalendarDate{2026, 12, 21}};
  input.before.dates = sevenDaysBefore({2026, 12, 21});
  // A list that is present but empty means conditions were given and none held, so the section
  // appears with "none holds".
  input.alerts = std::vector<AlertCrossing>{};
  const std::string text = digestText(input, true);
  // A figure without data shows a dash and not 0%, which would read as a good result.
  EXPECT_NE(text.find("bad endings                       -               -\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Top reasons:\n  none\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Alerts:\n  none holds\n"), std::string::npos) << text;
}

TEST(DigestTextTest, LeavesAlertsOutWithoutConditions) {
  DigestInput input = badDayAfterAGoodWeek();
  // No list at all means that no conditions were given, and then even the heading must be gone.
  input.alerts.reset();
  EXPECT_EQ(digestText(input, true).find("Alerts"), std::string::npos);
}

}  // namespace
}  // namespace korvex::stats
