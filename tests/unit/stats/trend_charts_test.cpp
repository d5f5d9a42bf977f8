// The page's charts over time: a dated axis with the periods' names, a line broken at a period
// without entries or without the figure, the share of bad endings drawn on a 0-100 % axis.

#include "stats/trend_charts.h"

#include <gtest/gtest.h>

#include <string>

namespace korvex::stats {
namespace {

LogEntry report(const char* reason) {
  LogEntry entry;
  entry.reason = reason;
  entry.speed = 14400;
  entry.counter(Counter::fcsErrors) = 2;
  return entry;
}

// The part of the page that draws the chart of class `name`.
std::string chartOf(const std::string& page, const std::string& name) {
  const std::size_t from = page.find("<svg class=\"trend " + name + "\"");
  if (from == std::string::npos) return {};
  return page.substr(from, page.find("</svg>", from) - from);
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t found = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++found;
  return found;
}

TEST(TrendCharts, BreaksTheLineAtAPeriodWithoutEntriesOrWithoutTheFigure) {
  PeriodTable table(PeriodKind::day);
  // 1, 2, 3 July; none on the 4th; 5 and 6 July; 7 July only a not-listening entry; 8 July.
  for (const unsigned day : {1u, 2u, 3u, 5u, 6u, 8u})
    table.add({2026, 7, day}, report(day == 2 ? "Loss of Carrier" : "Local Hang Up"),
              ModemFamily::zyxel);
  LogEntry silent;
  silent.kind = EntryKind::notListening;
  table.add({2026, 7, 7}, silent, ModemFamily::zyxel);
  const std::string page = trendCharts(table);
  const std::string bad = chartOf(page, "bad-share");
  ASSERT_FALSE(bad.empty()) << page;
  // 1-3 July and 5-6 July are lines; 8 July stands alone as a dot.
  EXPECT_EQ(count(bad, "<polyline"), 2u);
  EXPECT_EQ(count(bad, "<circle"), 6u);
  EXPECT_NE(bad.find("<title>2026-07-02: 100%</title>"), std::string::npos);
  EXPECT_NE(bad.find(">100%</text>"), std::string::npos) << "a share's axis ends at 100 %";
  EXPECT_NE(bad.find(">2026-07-01</text>"), std::string::npos) << "the time axis is labelled";
  // The calls are bars, one per period with entries: a missing day has none.
  EXPECT_EQ(count(chartOf(page, "calls"), "<rect"), 7u);
  EXPECT_EQ(count(chartOf(page, "speed"), "<polyline"), 2u);
  EXPECT_NE(chartOf(page, "speed").find(">Speed (bps)</text>"), std::string::npos);
}

TEST(TrendCharts, AMinorityOfBadCallsStandsAboveTheAxis) {
  PeriodTable table(PeriodKind::week);
  for (int i = 0; i < 9; ++i) table.add({2026, 7, 6}, report("Local Hang Up"), ModemFamily::zyxel);
  table.add({2026, 7, 7}, report("Retrain Failed"), ModemFamily::zyxel);
  table.add({2026, 7, 13}, report("Local Hang Up"), ModemFamily::zyxel);
  const std::string bad = chartOf(trendCharts(table), "bad-share");
  EXPECT_NE(bad.find("<title>2026-W28: 10%</title>"), std::string::npos) << bad;
  EXPECT_NE(bad.find("<title>2026-W29: 0%</title>"), std::string::npos);
}

TEST(TrendCharts, ATableWithoutPeriodsDrawsNothing) {
  EXPECT_EQ(trendCharts(PeriodTable(PeriodKind::month)), "");
}

}  // namespace
}  // namespace korvex::stats
