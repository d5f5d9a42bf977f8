// The page split by file: a section per rotation set in the order the sets were read, each with
// only its own set's tables and charts, an empty set saying so, ids unique on the page, and over
// the sections what the whole input covers.

#include "stats/html_by_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "stats/entry_reader.h"
#include "unit/stats/page_parts.h"
#include "unit/stats/stats_logs.h"

namespace korvex::stats {
namespace {

using namespace testlogs;
using namespace testpages;

// One set's figures as the run gathers them, every entry on `date` (none: undated).
class SetFigures : public EntrySink {
 public:
  explicit SetFigures(std::optional<CalendarDate> date = std::nullopt,
                      std::optional<PeriodKind> by = std::nullopt)
      : date_(date) {
    if (by) time.periods.emplace(*by);
  }

  void entry(const LogEntry& entry) override {
    tally.add(entry);
    time.count(date_);
    if (time.periods && date_) time.periods->add(*date_, entry, entry.family);
  }

  SetFigures& read(const std::string& log) {
    LogReader reader(*this);
    reader.feed(log);
    reader.finish();
    return *this;
  }

  Tally tally;
  TimeFigures time;

 private:
  std::optional<CalendarDate> date_;
};

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The colours a section's strip draws and those its legend names.
std::set<std::string> stripColours(const std::string& section) {
  const std::size_t from = section.find("<svg class=\"strip\"");
  if (from == std::string::npos) return {};
  const std::vector<std::string> fills =
      attributeValues(section.substr(from, section.find("</svg>", from) - from), "fill");
  return {fills.begin(), fills.end()};
}
std::set<std::string> legendColours(const std::string& section) {
  std::set<std::string> colours;
  const std::size_t from = section.find("<p class=\"legend\">");
  if (from == std::string::npos) return colours;
  const std::string legend = section.substr(from, section.find("</p>", from) - from);
  const std::string key = "background:";
  for (std::size_t at = legend.find(key); at != std::string::npos; at = legend.find(key, at)) {
    at += key.size();
    colours.insert(legend.substr(at, legend.find('"', at) - at));
  }
  return colours;
}

class HtmlByFile : public testing::Test {
 protected:
  // ttyS1.log: two lines that lose their carrier and a not-listening run; ttyS2.log: three
  // calls the remote side hung up.
  void SetUp() override {
    ttyS1.read(repeated(reportEntry(zyxelReport("Loss of Carrier", "Connect 2400")), 2) +
               notListeningEntry());
    ttyS2.read(repeated(reportEntry(zyxelReport("Remote Hang Up", "Connect 28800/LAPM")), 3));
  }

  std::string page() {
    PageByFile split(files);
    split.add("ttyS1.log", ttyS1.tally, ttyS1.time, 0);
    split.add("ttyS2.log", ttyS2.tally, ttyS2.time, 3);
    return split.page();
  }

  std::vector<std::string> files = {"ttyS1.log", "ttyS2.log"};
  SetFigures ttyS1;
  SetFigures ttyS2;
};

TEST_F(HtmlByFile, EachSectionHoldsOnlyItsSetsEntriesInTheOrderRead) {
  const std::string whole = page();
  const std::string first = setSection(whole, "set-1");
  const std::string second = setSection(whole, "set-2");
  ASSERT_FALSE(first.empty()) << whole;
  ASSERT_FALSE(second.empty()) << whole;
  EXPECT_LT(whole.find(first), whole.find(second));
  EXPECT_TRUE(first.starts_with("<section class=\"set\" id=\"set-1\">\n<h2>ttyS1.log</h2>\n"));
  EXPECT_TRUE(second.starts_with("<section class=\"set\" id=\"set-2\">\n<h2>ttyS2.log</h2>\n"));

  EXPECT_NE(first.find("<tr><th>Entries</th><td class=\"n\">3</td></tr>"), std::string::npos);
  EXPECT_NE(first.find("<tr><th>Not-listening entries</th><td class=\"n\">1</td></tr>"),
            std::string::npos);
  EXPECT_EQ(tableLabels(first, "Reason"), std::vector<std::string>{"Loss of Carrier"});
  EXPECT_EQ(tableLabels(first, "Speed (bps)"), std::vector<std::string>{"2400"});
  EXPECT_NE(first.find("Loss of Carrier</td><td class=\"n\">2</td><td class=\"n\">100.0%</td>"),
            std::string::npos);

  EXPECT_NE(second.find("<tr><th>Entries</th><td class=\"n\">3</td></tr>"), std::string::npos);
  EXPECT_EQ(tableLabels(second, "Reason"), std::vector<std::string>{"Remote Hang Up"});
  EXPECT_EQ(tableLabels(second, "Protocol"), std::vector<std::string>{"LAPM"});
  EXPECT_EQ(second.find("Loss of Carrier"), std::string::npos);
  EXPECT_EQ(second.find("not listening"), std::string::npos);

  // Each section draws its own charts, its headings a level below the set's name.
  for (const std::string* section : {&first, &second}) {
    for (const char* chart : {"<svg class=\"reasons\"", "<svg class=\"speeds\"",
                              "<svg class=\"strip\"", "<h3>Reasons</h3>", "<h3>Link counters</h3>"})
      EXPECT_NE(section->find(chart), std::string::npos) << chart;
    EXPECT_EQ(section->find("<h2>Reasons"), std::string::npos);
  }
}

TEST_F(HtmlByFile, EachLegendNamesWhatItsOwnStripDraws) {
  const std::string whole = page();
  for (const char* id : {"set-1", "set-2"}) {
    const std::string section = setSection(whole, id);
    EXPECT_FALSE(stripColours(section).empty()) << id;
    EXPECT_EQ(legendColours(section), stripColours(section)) << id;
  }
  // A reason of the first set has no place in the second set's legend.
  const std::string second = setSection(whole, "set-2");
  const std::size_t legend = second.find("<p class=\"legend\">");
  EXPECT_EQ(second.find("Loss of Carrier", legend), std::string::npos);
}

// The strip names the entries by the numbers they were read with, over all files.
TEST_F(HtmlByFile, TheStripNumbersEntriesAsTheyWereRead) {
  const std::string whole = page();
  const std::string first = setSection(whole, "set-1");
  const std::string second = setSection(whole, "set-2");
  EXPECT_NE(first.find("<title>entry 1: Loss of Carrier</title>"), std::string::npos);
  EXPECT_NE(first.find("<title>entry 3: not listening</title>"), std::string::npos);
  EXPECT_NE(second.find("<title>entry 4: Remote Hang Up</title>"), std::string::npos);
  EXPECT_NE(second.find("<title>entry 6: Remote Hang Up</title>"), std::string::npos);
  EXPECT_EQ(second.find("<title>entry 1:"), std::string::npos);
}

TEST_F(HtmlByFile, IdsAreUniqueAndEveryLinkFindsItsSection) {
  PageByFile split(files);
  // The same name twice (given twice) and a name that HTML must not read as markup.
  split.add("ttyS1.log", ttyS1.tally, ttyS1.time, 0);
  split.add("ttyS1.log", ttyS1.tally, ttyS1.time, 3);
  split.add("<odd>\"x\".log", ttyS2.tally, ttyS2.time, 6);
  const std::string whole = split.page();
  const std::vector<std::string> ids = attributeValues(whole, "id");
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  const std::vector<std::string> links = attributeValues(whole, "href");
  EXPECT_EQ(links.size(), 3u);
  for (const std::string& link : links) {
    ASSERT_TRUE(link.starts_with("#")) << link;
    EXPECT_NE(std::find(ids.begin(), ids.end(), link.substr(1)), ids.end()) << link;
  }
  EXPECT_NE(whole.find("<h2>&lt;odd&gt;&quot;x&quot;.log</h2>"), std::string::npos);
  EXPECT_EQ(whole.find("<odd>"), std::string::npos);
  // Still one page that fetches nothing and runs nothing.
  EXPECT_EQ(whole.find("<script"), std::string::npos);
  EXPECT_EQ(whole.find(" src="), std::string::npos);
  EXPECT_TRUE(whole.ends_with("</section>\n</body>\n</html>\n"));
}

struct EmptySetCase {
  std::string name;
  DateSelection chosen;
  std::string says;
};

void PrintTo(const EmptySetCase& test, std::ostream* out) {
  *out << test.name;
}

class HtmlByFileEmptySet : public testing::TestWithParam<EmptySetCase> {};

TEST_P(HtmlByFileEmptySet, SaysSoAndDrawsNothing) {
  SetFigures full(CalendarDate{2026, 12, 21});
  full.time.selection = GetParam().chosen;
  full.read(reportEntry(zyxelReport()) + reportEntry(zyxelReport()));
  SetFigures empty;
  empty.time.selection = GetParam().chosen;
  const std::vector<std::string> files = {"a.log", "b.log"};
  PageByFile split(files);
  split.add("a.log", full.tally, full.time, 0);
  split.add("b.log", empty.tally, empty.time, 2);
  const std::string whole = split.page();
  const std::string section = setSection(whole, "set-2");
  EXPECT_EQ(section, "<section class=\"set\" id=\"set-2\">\n<h2>b.log</h2>\n<p class=\"none\">" +
                         GetParam().says + "</p>\n")
      << whole;
  // The set is still in the page's table of sets.
  EXPECT_NE(whole.find("<a href=\"#set-2\">b.log</a></td><td class=\"n\">0</td><td "
                       "class=\"n\">0</td><td class=\"n\">0</td><td>no dated entries</td>"),
            std::string::npos)
      << whole;
  EXPECT_NE(setSection(whole, "set-1").find("<svg class=\"reasons\""), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Selections, HtmlByFileEmptySet,
    testing::Values(EmptySetCase{"NoneChosen", {}, "no KORVEX entries found"},
                    EmptySetCase{"ADayChosen",
                                 {CalendarDate{2026, 12, 21}, CalendarDate{2026, 12, 21}},
                                 "No KORVEX entries in 2026-12-21."}),
    [](const testing::TestParamInfo<EmptySetCase>& tested) { return tested.param.name; });

// Over the sections: the period the whole input covers, its share of dated entries and the
// counts of all sets together.
TEST(HtmlByFileWhole, NamesThePeriodCoveredAndTheCountsOverAllSets) {
  SetFigures july(CalendarDate{2026, 7, 3}, PeriodKind::week);
  july.read(reportEntry(zyxelReport("Retrain Failed")) + notListeningEntry());
  SetFigures december(CalendarDate{2026, 12, 21}, PeriodKind::week);
  december.read(reportEntry(zyxelReport()));
  SetFigures undated;
  undated.read(reportEntry(zyxelReport()));
  const std::vector<std::string> files = {"s1.log", "s2.log", "-"};
  PageByFile split(files);
  split.add("s2.log", december.tally, december.time, 0);
  split.add("s1.log", july.tally, july.time, 1);
  split.add("-", undated.tally, undated.time, 3);
  const std::string whole = split.page();
  EXPECT_NE(whole.find("<p class=\"files\">s1.log, s2.log, -</p>"), std::string::npos);
  const std::size_t overview = whole.find(
      "<p class=\"period\">Period covered: 2026-07-03 to 2026-12-21. Dated: 3 of 4 "
      "entries (75.0%).</p>");
  EXPECT_NE(overview, std::string::npos) << whole;
  EXPECT_LT(overview, whole.find("<section"));
  EXPECT_NE(whole.find("<tr class=\"all\"><th>All logs</th><td class=\"n\">4</td><td "
                       "class=\"n\">3</td><td class=\"n\">1</td><td>2026-07-03 to "
                       "2026-12-21</td></tr>"),
            std::string::npos)
      << whole;
  // Each dated set charts its own weeks, and only its own.
  const std::string first = setSection(whole, "set-1");
  const std::string second = setSection(whole, "set-2");
  EXPECT_NE(first.find("<h3>Over time</h3>"), std::string::npos);
  EXPECT_NE(first.find("<h4>Share of bad endings</h4>"), std::string::npos);
  EXPECT_NE(first.find("<td>2026-W52</td>"), std::string::npos);
  EXPECT_EQ(first.find("2026-W27"), std::string::npos);
  EXPECT_NE(second.find("<td>2026-W27</td>"), std::string::npos);
  EXPECT_EQ(second.find("2026-W52"), std::string::npos);
  EXPECT_NE(second.find("Period covered: 2026-07-03. Dated: 2 of 2 entries (100.0%)."),
            std::string::npos);
  // The undated set has no time axis and draws its strip.
  const std::string third = setSection(whole, "set-3");
  EXPECT_EQ(third.find("Over time"), std::string::npos);
  EXPECT_NE(third.find("<svg class=\"strip\""), std::string::npos);
}

}  // namespace
}  // namespace korvex::stats
