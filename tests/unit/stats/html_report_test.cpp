// The HTML page: self-contained (nothing fetched, no script), the log's text escaped, the
// summary tables and the three charts, each legend naming what its chart draws.

#include "stats/html_report.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "stats/entry_reader.h"
#include "unit/stats/page_parts.h"
#include "unit/stats/stats_logs.h"
#include "unit/stats/tally_of.h"

namespace korvex::stats {
namespace {

using namespace testlogs;

// Each test writes a small log, runs it through the tally and the page writer, and looks for exact
// pieces of markup in the resulting string; no browser or HTML parser is involved. Helpers cut out
// one chart or the legend, so that a match elsewhere on the page cannot satisfy a check meant for
// that part. Row labels are read from the tables, and colours from the strip's fill attributes and
// the legend's styles. The legend tests compare those two sets of colours, and the axis tests read
// the numbers printed beside the speed chart. No state passes between tests.
std::string pageOf(const std::string& log, const std::vector<std::string>& files = {"a.log"}) {
  return htmlReport(tallyOf(log), files);
}

// Each search starts one byte after the previous hit, not after its end, so overlapping hits count
// too: "aa" occurs twice in "aaa".
std::size_t occurrences(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

TEST(HtmlReport, IsOnePageThatFetchesNothingAndRunsNothing) {
  // The last report's reason is an address ending in an image name. It may appear on the page as
  // text, so the checks below look for markup that would load something, not for the address
  // itself.
  const std::string page = pageOf(reportEntry(zyxelReport()) + notListeningEntry() +
                                  reportEntry(shortReport("http://example.invalid/x.png")));
  EXPECT_TRUE(
      page.starts_with("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">"));
  EXPECT_TRUE(page.ends_with("</body>\n</html>\n"));
  for (const char* outside :
       {"<script", "<link", "<img", "<iframe", " src=", " href=", "url(", "@import"}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  // This is the content security policy directive that makes a browser refuse every kind of load
  // that no other directive allows, a second barrier behind the absence of loading markup.
  EXPECT_NE(page.find("default-src 'none'"), std::string::npos);
}

TEST(HtmlReport, HoldsTheCountsTheReasonsAndThreeCharts) {
  // Four entries, three of them reports. The two spellings of the hang-up count as one reason
  // under the first spelling. Shares are of the reports, not of the entries: 2 of 3 is 66.7% and 1
  // of 3 is 33.3%, where 2 of 4 would have given 50%.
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
  const std::size_t first = page.find("<title>entry 1: Local Hang Up</title>");
  // A reason seen once is drawn among the other reasons.
  const std::size_t third = page.find("<title>entry 3: other reasons</title>");
  // A failed find gives npos, the largest value, so without these two checks a missing third
  // stripe would pass the comparison of positions below.
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(third, std::string::npos);
  EXPECT_LT(first, third);
  EXPECT_NE(page.find("<title>entry 4: not listening</title>"), std::string::npos);
  EXPECT_NE(page.find("<title>2400 bps: 1</title>"), std::string::npos);
  // The first two reports name no connect line and so take the helper's default, which makes the
  // 14400 bar two high.
  EXPECT_NE(page.find("<title>14400 bps: 2</title>"), std::string::npos);
}

using testpages::tableLabels;

TEST(HtmlReport, OrdersEachTableAsTheSummaryDoes) {
  std::string log;
  // A label with no value after it is a report without a reason. It has no speed either, so these
  // three also fill the "(no speed)" rows.
  for (int i = 0; i < 3; ++i) log += reportEntry({"Disconnect Reason"});
  log += reportEntry(zyxelReport("Loss of Carrier", "Connect 2400"));
  log += reportEntry(courierReport("Loss of carrier", "NONE", "9600/9600"));
  log += reportEntry(courierReport("DTR dropped", "LAPM", "28800/28800"));
  log += reportEntry(zyxelReport("Remote Hang Up", "Connect 14400/ARQ/V42b"));
  const std::string page = pageOf(log);
  // Most frequent first: three without a reason, then two for "Loss of Carrier", whose two
  // spellings differ only in case. The last two have one report each and stand in the order the
  // log first gave them.
  EXPECT_EQ(tableLabels(page, "Reason"),
            (std::vector<std::string>{"(no reason)", "Loss of Carrier", "DTR dropped",
                                      "Remote Hang Up"}));
  // Speeds go up by number, not by count or as text, where "14400" would come before "2400". The
  // row without a speed comes last although it has the most reports.
  EXPECT_EQ(tableLabels(page, "Speed (bps)"),
            (std::vector<std::string>{"2400", "9600", "14400", "28800", "(no speed)"}));
  // Protocols go by count again: three without a speed, two with a speed but no protocol, then one
  // each. LAPM stands before ARQ/V42b because it came first in the log, so ties are not broken by
  // the alphabet.
  EXPECT_EQ(tableLabels(page, "Protocol"),
            (std::vector<std::string>{"(no speed)", "(no protocol)", "LAPM", "ARQ/V42b"}));
  // The chart of reasons shows them in the table's order.
  EXPECT_LT(page.find("text-anchor=\"end\">(no reason)</text>"),
            page.find("text-anchor=\"end\">Loss of Carrier</text>"));
}

// The part of the page from `start` to the next `end`.
std::string section(const std::string& page, std::string_view start, std::string_view end) {
  const std::size_t at = page.find(start);
  if (at == std::string::npos) return {};
  // The end mark itself is left out. If it is missing, the length becomes huge and substr stops at
  // the end of the page, so the result is the rest of the page and not an empty string.
  return page.substr(at, page.find(end, at) - at);
}

// Every value of `attribute` in `text`.
std::set<std::string> attributeValues(const std::string& text, std::string_view attribute) {
  // A set drops order and repeats, so a thousand stripes of one colour compare equal to the single
  // legend item that names it.
  std::set<std::string> values;
  const std::string key = std::string(attribute) + "=\"";
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    // Moving past the key both marks where the value starts and makes the next search go forward;
    // without it the loop would find the same attribute for ever.
    at += key.size();
    values.insert(text.substr(at, text.find('"', at) - at));
  }
  return values;
}

// The colours the strip draws and the colours its legend names.
std::set<std::string> stripColours(const std::string& page) {
  // Cutting out the strip first keeps the fills of the other two charts from counting as stripe
  // colours.
  return attributeValues(section(page, "<svg class=\"strip\"", "</svg>"), "fill");
}
// Legend colours sit in a style, not in an attribute of their own, so they are read from
// "background:" up to the closing quote. The colour must therefore be the last thing in the style,
// with no semicolon after it, to equal a fill value. A page without a legend gives an empty set.
std::set<std::string> legendColours(const std::string& page) {
  std::set<std::string> colours;
  const std::string legend = section(page, "<p class=\"legend\">", "</p>");
  const std::string key = "background:";
  for (std::size_t at = legend.find(key); at != std::string::npos; at = legend.find(key, at)) {
    at += key.size();
    colours.insert(legend.substr(at, legend.find('"', at) - at));
  }
  return colours;
}

TEST(HtmlReport, GathersTheReasonsBeyondTheChartsColoursInOneBar) {
  std::string log;
  // Eleven reasons, each logged twice, because a reason seen once would be gathered with the
  // others whatever its rank. Ten get bars of their own and "Reason 10", the last to appear, is
  // left over.
  for (int i = 0; i < 11; ++i) {
    log += reportEntry(shortReport("Reason " + std::to_string(i)));
    log += reportEntry(shortReport("Reason " + std::to_string(i)));
  }
  log += reportEntry(shortReport("Reason 0"));
  const std::string page = pageOf(log);
  const std::string bars = section(page, "<svg class=\"reasons\"", "</svg>");
  EXPECT_NE(bars.find(">Reason 9</text>"), std::string::npos);
  // The closing tag is part of the search, so the whole label must match.
  EXPECT_EQ(bars.find(">Reason 10</text>"), std::string::npos);
  // The number in the label counts reasons, not reports: one reason is gathered here, though two
  // reports gave it.
  EXPECT_NE(bars.find(">(1 other reason)</text>"), std::string::npos);
  // The table still lists each.
  EXPECT_EQ(tableLabels(page, "Reason").size(), 11u);
}

// Reasons seen once and reasons that hold control bytes are drawn as other reasons: no bar,
// colour, legend item or label of their own; the table lists each of them.
TEST(HtmlReport, DrawsOneOffReasonsAndControlBytesAsOtherReasons) {
  std::string log;
  for (int i = 0; i < 3; ++i) log += reportEntry(shortReport("Loss of Carrier"));
  log += reportEntry(shortReport("Seen Once"));
  // Four reports make this the most frequent reason, so only its control byte can keep it from
  // having a bar. The entries run 1 to 3 for the carrier, 4 for the one-off and 5 to 8 for this
  // one.
  for (int i = 0; i < 4; ++i) log += reportEntry(shortReport("Odd\x1b[31m"));
  const std::string page = pageOf(log);
  const std::string bars = section(page, "<svg class=\"reasons\"", "</svg>");
  EXPECT_NE(bars.find(">Loss of Carrier</text>"), std::string::npos);
  EXPECT_NE(bars.find(">(2 other reasons)</text>"), std::string::npos) << bars;
  EXPECT_EQ(bars.find("Seen Once"), std::string::npos);
  EXPECT_EQ(bars.find("Odd"), std::string::npos);
  const std::string strip = section(page, "<svg class=\"strip\"", "</svg>");
  EXPECT_NE(strip.find("<title>entry 4: other reasons</title>"), std::string::npos);
  EXPECT_NE(strip.find("<title>entry 5: other reasons</title>"), std::string::npos);
  EXPECT_EQ(strip.find("Odd"), std::string::npos);
  // The escape byte appears in the table as a left arrow, written here as its three UTF-8 bytes.
  // The row still ranks first, since the table goes by count alone.
  EXPECT_EQ(tableLabels(page, "Reason"),
            (std::vector<std::string>{"Odd\xe2\x86\x90[31m", "Loss of Carrier", "Seen Once"}));
  // One colour for the only reason with a bar, and the grey shared by everything drawn as other
  // reasons.
  EXPECT_EQ(legendColours(page), (std::set<std::string>{"#4e79a7", "#a0a0a0"}));
}

TEST(HtmlReport, OneEntryIsDrawnAsOtherReasons) {
  const std::string page = pageOf(reportEntry(zyxelReport("Remote Hang Up")));
  EXPECT_NE(page.find(">(1 other reason)</text>"), std::string::npos);
  // The table still gives the reason its own row and its full share, so nothing is lost by drawing
  // it as an other reason.
  EXPECT_NE(page.find("Remote Hang Up</td><td class=\"n\">1</td><td class=\"n\">100.0%</td>"),
            std::string::npos);
  EXPECT_EQ(stripColours(page), (std::set<std::string>{"#a0a0a0"}));
  EXPECT_EQ(legendColours(page), stripColours(page));
}

// The name becomes part of the test's name, so within a suite it must be unique and hold only
// letters, digits and underscores.
struct LegendCase {
  std::string name;
  std::string log;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace.
// It keeps whole logs out of the messages.
void PrintTo(const LegendCase& test, std::ostream* out) {
  *out << test.name;
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// Far more entries than stripes (four entries to a stripe): "Rare" ranks second yet never has
// the most entries of a stripe; the entries without a reason and the not-listening ones, far
// apart, never have either.
std::string stripesOfMostlyOneReason() {
  // 3000 reports, 600 of them "Rare", with five entries without a reason (after i = 1, 701, 1401,
  // 2101, 2801) and four not-listening ones (after 351, 1051, 1751, 2451). Four neighbouring
  // entries hold at most one "Rare" and at most one of the added entries, so "Common" has at least
  // two of the four and wins the stripe. Changing either step can break that.
  std::string log;
  for (int i = 0; i < 3000; ++i) {
    log += reportEntry(shortReport(i % 5 == 0 ? "Rare" : "Common"));
    if (i % 700 == 1) log += reportEntry({"Disconnect Reason"});
    if (i % 700 == 351) log += notListeningEntry();
  }
  return log;
}

class HtmlReportLegend : public testing::TestWithParam<LegendCase> {};

TEST_P(HtmlReportLegend, NamesExactlyTheColoursTheStripDraws) {
  const std::string page = pageOf(GetParam().log);
  // Two empty sets are equal, so a page with neither strip nor legend would pass the next check
  // without this one.
  EXPECT_FALSE(stripColours(page).empty());
  EXPECT_EQ(legendColours(page), stripColours(page));
}

INSTANTIATE_TEST_SUITE_P(
    Logs, HtmlReportLegend,
    testing::Values(LegendCase{"OneReport", reportEntry(shortReport())},
                    LegendCase{"OnlyNotListening", notListeningEntry() + notListeningEntry()},
                    LegendCase{"ReportsWithoutReason",
                               repeated(reportEntry({"Disconnect Reason"}), 3) +
                                   repeated(reportEntry(shortReport("NO CARRIER")), 2)},
                    LegendCase{"TwelveRecurringReasons",
                               [] {
                                 std::string log;
                                 // Twelve reasons, each seen twice, are two more than get a colour
                                 // of their own, so own colours and the shared grey both appear in
                                 // the strip.
                                 for (int i = 0; i < 24; ++i)
                                   log +=
                                       reportEntry(shortReport("Reason " + std::to_string(i % 12)));
                                 return log;
                               }()},
                    LegendCase{"StripesOfMostlyOneReason", stripesOfMostlyOneReason()}),
    [](const testing::TestParamInfo<LegendCase>& tested) { return tested.param.name; });

TEST(HtmlReport, TheLegendLeavesOutAReasonNoStripeShows) {
  const std::string page = pageOf(stripesOfMostlyOneReason());
  // Every fifth of the 3000 reports is "Rare", hence 600: the table counts what the strip has no
  // stripe for.
  EXPECT_NE(page.find("Rare</td><td class=\"n\">600</td>"), std::string::npos);
  const std::string legend = section(page, "<p class=\"legend\">", "</p>");
  EXPECT_NE(legend.find("Common"), std::string::npos);
  EXPECT_EQ(legend.find("Rare"), std::string::npos);
  EXPECT_EQ(legend.find("no reason"), std::string::npos);
  EXPECT_EQ(legend.find("not listening"), std::string::npos);
}

// The counts on the speed chart's axis, bottom to top.
std::vector<std::uint64_t> countTicks(const std::string& page) {
  // The search is limited to the count axis, because other labels are aligned to their end too. A
  // label that is not a number makes stoull throw, which fails the test.
  std::vector<std::uint64_t> ticks;
  const std::string axis = section(page, "<g class=\"count-axis\">", "</g>");
  const std::string key = "text-anchor=\"end\">";
  for (std::size_t at = axis.find(key); at != std::string::npos; at = axis.find(key, at)) {
    at += key.size();
    ticks.push_back(std::stoull(axis.substr(at, axis.find('<', at) - at)));
  }
  return ticks;
}

struct AxisCase {
  std::string name;
  int calls;  // at the one speed
  std::vector<std::uint64_t> ticks;
};

void PrintTo(const AxisCase& test, std::ostream* out) {
  *out << test.name;
}

class HtmlReportSpeedAxis : public testing::TestWithParam<AxisCase> {};

// The single report at 14400 adds a second bar that is never taller than the one at 2400, so the
// number of calls alone decides the height of the axis.
TEST_P(HtmlReportSpeedAxis, CountsInRoundStepsUpToTheTallestBarAndNamesTheUnit) {
  const std::string page =
      pageOf(repeated(reportEntry(zyxelReport("Local Hang Up", "Connect 2400")), GetParam().calls) +
             reportEntry(zyxelReport("Local Hang Up", "Connect 14400/ARQ")));
  EXPECT_EQ(countTicks(page), GetParam().ticks);
  const std::string chart = section(page, "<svg class=\"speeds\"", "</svg>");
  EXPECT_NE(chart.find(">Speed (bps)</text>"), std::string::npos);
  EXPECT_NE(chart.find(">Reports</text>"), std::string::npos);
}

// The step grows with the tallest bar, so that no case has more than six ticks. Seven goes in twos
// and ends at 8, the first step not below it; 41 goes in tens to 50. 200 falls exactly on a step
// of 50, so no empty step is added above it.
INSTANTIATE_TEST_SUITE_P(Counts, HtmlReportSpeedAxis,
                         testing::Values(AxisCase{"One", 1, {0, 1}},
                                         AxisCase{"Five", 5, {0, 1, 2, 3, 4, 5}},
                                         AxisCase{"Seven", 7, {0, 2, 4, 6, 8}},
                                         AxisCase{"FortyOne", 41, {0, 10, 20, 30, 40, 50}},
                                         AxisCase{"TwoHundred", 200, {0, 50, 100, 150, 200}}),
                         [](const testing::TestParamInfo<AxisCase>& tested) {
                           return tested.param.name;
                         });

TEST(HtmlReport, SaysWhenNoReportHoldsASpeed) {
  const std::string page = pageOf(reportEntry(shortReport()) + reportEntry(shortReport()));
  // The chart is left out altogether, not drawn with empty axes.
  EXPECT_EQ(page.find("<svg class=\"speeds\""), std::string::npos);
  EXPECT_NE(page.find("<p class=\"none\">No report holds a speed.</p>"), std::string::npos);
}

TEST(HtmlReport, WithOnlyNotListeningEntriesSaysThereAreNoReports) {
  const std::string page = pageOf(notListeningEntry() + notListeningEntry());
  EXPECT_NE(page.find("<p class=\"none\">No report entries"), std::string::npos);
  EXPECT_EQ(page.find("<svg class=\"reasons\""), std::string::npos);
  // The strip has a stripe for each kind of entry, so it remains when the charts that need reports
  // are gone.
  EXPECT_NE(page.find("<svg class=\"strip\""), std::string::npos);
}

TEST(HtmlReport, EscapesTheLogsText) {
  // The file name is given markup characters too, since it reaches the page by another way than
  // the log's text.
  const std::string page =
      pageOf(reportEntry(shortReport("<b>bold</b> & \"x\" \x1b[31m")), {"<odd>.log"});
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  // The ampersand has to be replaced before or together with the others; done last, it would turn
  // "&lt;" into "&amp;lt;".
  EXPECT_NE(page.find("&lt;b&gt;bold&lt;/b&gt; &amp; &quot;x&quot; \xe2\x86\x90[31m"),
            std::string::npos);
  EXPECT_NE(page.find("&lt;odd&gt;.log"), std::string::npos);
  EXPECT_EQ(page.find('\x1b'), std::string::npos);
}

// Text without a single entry is a valid log: the page is still written, with a sentence in place
// of the tables and charts.
TEST(HtmlReport, WithoutEntriesSaysSo) {
  const std::string page = pageOf("just the mailer\r\n");
  EXPECT_NE(page.find("<p class=\"none\">no KORVEX entries found</p>"), std::string::npos);
  EXPECT_EQ(page.find("<table"), std::string::npos);
  EXPECT_EQ(page.find("<svg"), std::string::npos);
}

}  // namespace
}  // namespace korvex::stats
