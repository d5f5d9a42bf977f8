// The HTML page: self-contained (nothing fetched, no script), the log's text escaped, the
// summary tables and the three charts.

#include "stats/html_report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stats/entry_reader.h"
#include "unit/stats/stats_logs.h"

namespace korvex::stats {
namespace {

using namespace testlogs;

class TallySink : public EntrySink {
 public:
  void entry(const LogEntry& entry) override { tally.add(entry); }
  Tally tally;
};

std::string pageOf(const std::string& log, const std::vector<std::string>& files = {"a.log"}) {
  TallySink sink;
  LogReader reader(sink);
  reader.feed(log);
  reader.finish();
  return htmlReport(sink.tally, files);
}

std::size_t occurrences(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

TEST(HtmlReport, IsOnePageThatFetchesNothingAndRunsNothing) {
  const std::string page = pageOf(reportEntry(zyxelReport()) + notListeningEntry() +
                                  reportEntry(shortReport("http://example.invalid/x.png")));
  EXPECT_TRUE(
      page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">"));
  EXPECT_TRUE(page.ends_with("</body>\n</html>\n"));
  for (const char* outside :
       {"<script", "<link", "<img", "<iframe", " src=", " href=", "url(", "@import"}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
}

TEST(HtmlReport, HoldsTheCountsTheReasonsAndThreeCharts) {
  const std::string page =
      pageOf(reportEntry(zyxelReport("Local Hang Up")) + reportEntry(zyxelReport("local hang-up")) +
                 reportEntry(zyxelReport("No Carrier", "Connect 2400")) + notListeningEntry(),
             {"system.log", "system.log.1.gz"});
  EXPECT_NE(page.find("<p class=\"files\">system.log, system.log.1.gz</p>"), std::string::npos);
  EXPECT_NE(page.find("<tr><th>Entries</th><td class=\"n\">4</td></tr>"), std::string::npos);
  EXPECT_NE(page.find("<tr><th>Not-listening entries</th><td class=\"n\">1</td></tr>"),
            std::string::npos);
  EXPECT_NE(page.find("Local Hang Up</td><td class=\"n\">2</td><td class=\"n\">66.7%</td>"),
            std::string::npos);
  EXPECT_NE(page.find("No Carrier</td><td class=\"n\">1</td><td class=\"n\">33.3%</td>"),
            std::string::npos);
  EXPECT_EQ(occurrences(page, "<svg class=\"reasons\""), 1u);
  EXPECT_EQ(occurrences(page, "<svg class=\"speeds\""), 1u);
  EXPECT_EQ(occurrences(page, "<svg class=\"strip\""), 1u);
  // One stripe per entry, in log order.
  EXPECT_EQ(occurrences(page, "<title>entry "), 4u);
  EXPECT_LT(page.find("<title>entry 1: Local Hang Up</title>"),
            page.find("<title>entry 3: No Carrier</title>"));
  EXPECT_NE(page.find("<title>entry 4: not listening</title>"), std::string::npos);
  EXPECT_NE(page.find("<title>2400 bps: 1</title>"), std::string::npos);
  EXPECT_NE(page.find("<title>14400 bps: 2</title>"), std::string::npos);
}

// The labels of the rows of the page's table headed `heading`, in order.
std::vector<std::string> tableLabels(const std::string& page, const std::string& heading) {
  std::vector<std::string> labels;
  std::size_t at = page.find("<tr><th>" + heading + "</th>");
  const std::size_t end = page.find("</table>", at);
  const std::string cell = "<tr><td>";
  for (at = page.find(cell, at); at < end; at = page.find(cell, at)) {
    at += cell.size();
    if (page.compare(at, 5, "<span") == 0) at = page.find("</span>", at) + 7;
    labels.push_back(page.substr(at, page.find("</td>", at) - at));
  }
  return labels;
}

TEST(HtmlReport, OrdersEachTableAsTheSummaryDoes) {
  std::string log;
  for (int i = 0; i < 3; ++i) log += reportEntry({"Disconnect Reason"});
  log += reportEntry(zyxelReport("Loss of Carrier", "Connect 2400"));
  log += reportEntry(courierReport("Loss of carrier", "NONE", "9600/9600"));
  log += reportEntry(courierReport("DTR dropped", "LAPM", "28800/28800"));
  log += reportEntry(zyxelReport("Remote Hang Up", "Connect 14400/ARQ/V42b"));
  const std::string page = pageOf(log);
  EXPECT_EQ(tableLabels(page, "Reason"),
            (std::vector<std::string>{"(no reason)", "Loss of Carrier", "DTR dropped",
                                      "Remote Hang Up"}));
  EXPECT_EQ(tableLabels(page, "Speed (bps)"),
            (std::vector<std::string>{"2400", "9600", "14400", "28800", "(no speed)"}));
  EXPECT_EQ(tableLabels(page, "Protocol"),
            (std::vector<std::string>{"(no speed)", "(no protocol)", "LAPM", "ARQ/V42b"}));
  // The chart of reasons shows them in the table's order.
  EXPECT_LT(page.find("text-anchor=\"end\">(no reason)</text>"),
            page.find("text-anchor=\"end\">Loss of Carrier</text>"));
}

TEST(HtmlReport, GathersTheReasonsBeyondTheChartsRoomInOneBar) {
  std::string log;
  for (int i = 0; i < 16; ++i) log += reportEntry(shortReport("Reason " + std::to_string(i)));
  log += reportEntry(shortReport("Reason 0"));
  const std::string page = pageOf(log);
  EXPECT_NE(page.find(">(1 other reason)</text>"), std::string::npos);
  log += reportEntry(shortReport("Reason 16"));
  EXPECT_NE(pageOf(log).find(">(2 other reasons)</text>"), std::string::npos);
}

TEST(HtmlReport, EscapesTheLogsText) {
  const std::string page =
      pageOf(reportEntry(shortReport("<b>bold</b> & \"x\" \x1b[31m")), {"<odd>.log"});
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;bold&lt;/b&gt; &amp; &quot;x&quot; \xe2\x86\x90[31m"),
            std::string::npos);
  EXPECT_NE(page.find("&lt;odd&gt;.log"), std::string::npos);
  EXPECT_EQ(page.find('\x1b'), std::string::npos);
}

TEST(HtmlReport, WithoutEntriesSaysSo) {
  const std::string page = pageOf("just the mailer\r\n");
  EXPECT_NE(page.find("<p class=\"none\">no KORVEX entries found</p>"), std::string::npos);
  EXPECT_EQ(page.find("<table"), std::string::npos);
  EXPECT_EQ(page.find("<svg"), std::string::npos);
}

}  // namespace
}  // namespace korvex::stats
