// A large plain log read in parts at once: where the parts are cut (only at a header line, only
// where one is near), and every output (the summary, the rows, the page), which must be the one
// that a single reader going through the log gives, however many parts and wherever they fall,
// a failure part-way and an output that refuses included.

#include "stats/tally_in_parts.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "stats/log_parts.h"
#include "stats/stats_run.h"
#include "unit/stats/stats_fakes.h"
#include "unit/stats/stats_logs.h"

namespace korvex::stats {
namespace {

using namespace testlogs;

// The first tests cover how a header line is found in a window of bytes and how cut positions are
// chosen from such finds. The rest run the whole program over fake inputs, first with one reader
// and then with several, and require the same output. The plan's first number limits the readers
// and its second the size of a part, so a plan of {1, 1} gives the reference. A counter in the
// fake inputs shows whether a log was really read in parts, which equal output alone could not
// prove.
struct HeaderCase {
  std::string name;
  std::string window;
  std::optional<std::size_t> found;
};

void PrintTo(const HeaderCase& param, std::ostream* out) {
  *out << param.name;
}

class FirstHeaderLineTest : public testing::TestWithParam<HeaderCase> {};

// The result is the offset of the header's first byte within the window, or no value where no
// whole header line can be proved.
TEST_P(FirstHeaderLineTest, IsAWholeHeaderLineAfterALineEnd) {
  EXPECT_EQ(firstHeaderLine(GetParam().window), GetParam().found);
}

// A header counts only if the window shows a line end before it and a whole one after it. At the
// very start of a window it may be the tail of a longer line, and cut off at the end it may go on.
// In the first case "x\r\n" is three bytes, hence 3. In the last, one line end, 20 bytes of a cut
// header and another line end put the whole one at 22, so a false start must not stop the search.
INSTANTIATE_TEST_SUITE_P(
    Windows, FirstHeaderLineTest,
    testing::Values(
        HeaderCase{"ReportHeaderCrLf", "x\r\n" + reportHeader + "\r\n+ 1", 3},
        HeaderCase{"ShortHeaderLf", "xy\n" + shortHeader + "\n03", 3},
        HeaderCase{"RightAfterTheFirstByte", "\n" + reportHeader + "\n", 1},
        HeaderCase{"TheFirstOfTwo", "a\n" + shortHeader + "\nb\n" + reportHeader + "\n", 2},
        HeaderCase{"AtTheWindowsStartWithoutALineEndBefore", reportHeader + "\r\n", std::nullopt},
        HeaderCase{"InsideAMailersLine", "\nsaid " + reportHeader + "\r\n", std::nullopt},
        HeaderCase{"WithTextAfterIt", "\n" + reportHeader + " \r\n", std::nullopt},
        HeaderCase{"ThreeHyphensMore", "\n---" + shortHeader + "\n", std::nullopt},
        HeaderCase{"OneHyphenMore", "\n-" + shortHeader + "\n", std::nullopt},
        HeaderCase{"ItsLineEndCutOff", "\n" + reportHeader, std::nullopt},
        HeaderCase{"OnlyTheCrOfItsLineEnd", "\n" + reportHeader + "\r", std::nullopt},
        HeaderCase{"TwoCrs", "\n" + reportHeader + "\r\r\n", std::nullopt},
        HeaderCase{"ACutOneFirst", "\n" + reportHeader.substr(0, 20) + "\n" + shortHeader + "\n",
                   22}),
    [](const auto& info) { return info.param.name; });

// In the last case each header line lies 150 bytes after its nominal cut. The cut at 100 gives
// 250, which is already past 200, so that cut is dropped; the one at 300 gives 450, beyond the 400
// bytes, and starts no part.
TEST(PartStartsTest, CutsOnlyWhereAHeaderLineIsNearAndKeepsThemAscending) {
  // Nominal cuts at 100, 200 and 300 of 400 bytes.
  const std::map<std::uint64_t, std::optional<std::uint64_t>> cuts = {
      {100, 130}, {200, std::nullopt}, {300, 390}};
  std::vector<std::uint64_t> asked;
  const auto find = [&](std::uint64_t nominal) {
    asked.push_back(nominal);
    // The map's at throws for a position not listed, so a nominal cut anywhere else fails the
    // test.
    return cuts.at(nominal);
  };
  // Where no header line is near 200, the second part simply runs on from 130 to 390; no part may
  // begin in the middle of an entry.
  EXPECT_EQ(partStarts(400, PartPlan{4, 100}, find), (std::vector<std::uint64_t>{0, 130, 390}));
  EXPECT_EQ(asked, (std::vector<std::uint64_t>{100, 200, 300}));
  // Never more parts than readers, nor parts smaller than the smallest.
  EXPECT_EQ(partStarts(400, PartPlan{2, 100}, [](std::uint64_t n) { return n; }),
            (std::vector<std::uint64_t>{0, 200}));
  // Eight readers are allowed, but 400 bytes hold only two parts of at least 150, so there is one
  // cut, at the half.
  EXPECT_EQ(partStarts(400, PartPlan{8, 150}, [](std::uint64_t n) { return n; }),
            (std::vector<std::uint64_t>{0, 200}));
  EXPECT_EQ(partStarts(400, PartPlan{1, 1}, [](std::uint64_t n) { return n; }),
            (std::vector<std::uint64_t>{0}));
  // A header line found past the next nominal cut leaves that one out; one at the end is none.
  EXPECT_EQ(partStarts(400, PartPlan{4, 100},
                       [](std::uint64_t n) { return std::optional<std::uint64_t>(n + 150); }),
            (std::vector<std::uint64_t>{0, 250}));
}

// A log of every kind of entry, line end and spelling, with mailer lines between and an entry
// cut short at its end.
std::string mixedLog() {
  const std::vector<std::string> reasons = {"Local Hang Up", "Remote Hang Up", "local hang-up",
                                            "Loss of Carrier", "Local Hang-Up"};
  const std::vector<std::string> speeds = {"Connect 14400/ARQ/V42b", "Connect 2400",
                                           "Connect 16800/ARQ/V42b/ZyX"};
  std::string log;
  // Everything follows from the call's number, nothing is random, so each use of this function
  // gives the same bytes and outputs of separate runs can be compared.
  for (int call = 0; call < 60; ++call) {
    // One call in seven has bare line feeds, so both line ends occur in one log and a cut can fall
    // between them.
    const std::string eol = call % 7 == 3 ? "\n" : "\r\n";
    log += mailerLines(eol);
    const std::string& reason = reasons[static_cast<std::size_t>(call * call % 5)];
    // The four kinds take turns, fifteen of each, so neighbouring parts begin and end with
    // different kinds.
    switch (call % 4) {
      case 0:
        log += reportEntry(zyxelReport(reason, speeds[static_cast<std::size_t>(call % 3)], call % 5,
                                       call % 3, call % 2, call, call % 4),
                           "14:02:37", eol);
        break;
      case 1:
        log += reportEntry(shortReport(reason), "15:00:01", eol);
        break;
      case 2:
        // A not-listening entry, whose open last line the next blank line is glued to.
        log += notListeningEntry("03:15:09", eol);
        break;
      default:
        log += reportEntry(otherModemReport(), "16:30:00", eol);
        break;
    }
  }
  const std::string last = reportEntry(zyxelReport("Retrain Failed"));
  // Half of the last report is dropped, so the log ends inside an entry and only the last part
  // meets an unfinished one.
  return log + last.substr(0, last.size() / 2);
}

class ReadingInPartsTest : public testing::Test {
 protected:
  // Each run gets a new output and new files but shares the fixture's inputs and room, so a change
  // to those two affects all later runs of the test.
  std::string outputOf(OutputForm form, std::vector<std::string> names, PartPlan plan,
                       StatsOutcome* outcome = nullptr) {
    fakes::FakeWholeFiles files;
    fakes::FakeOutput output;
    output.room = room;
    StatsOptions options;
    options.form = form;
    options.files = std::move(names);
    // A path of "-" sends the page to the output, so its text is returned here like that of the
    // other forms.
    if (form == OutputForm::html) options.htmlPath = "-";
    StatsHost host{inputs, output, files, Presentation{}, plan};
    const StatsOutcome ran = runStats(options, host);
    if (outcome != nullptr) *outcome = ran;
    return output.text;
  }
  std::string summaryOf(const std::string& name, PartPlan plan, StatsOutcome* outcome = nullptr) {
    return outputOf(OutputForm::summary, {name}, plan, outcome);
  }

  fakes::FakeLogInputs inputs;
  std::optional<std::size_t> room;
};

TEST_F(ReadingInPartsTest, GivesTheSummaryOfOneReaderWhereverThePartsAreCut) {
  inputs.logs["system.log"] = {mixedLog(), 0, std::nullopt, true};
  inputs.pieceSize = 61;
  const std::string one = summaryOf("system.log", PartPlan{1, 1});
  // The reference must come from a single reader; otherwise the comparisons below would check
  // reading in parts against itself.
  ASSERT_EQ(*inputs.partsOpened, 0);
  ASSERT_NE(one.find("Remote Hang Up"), std::string::npos) << one;
  for (const unsigned readers : {2u, 3u, 7u, 64u}) {
    // A smallest size of 1 leaves the number of parts to the readers, while 4096 keeps them few;
    // together the plans move the cuts to many different places.
    for (const std::uint64_t smallest : {1u, 333u, 4096u}) {
      *inputs.partsOpened = 0;
      EXPECT_EQ(summaryOf("system.log", PartPlan{readers, smallest}), one)
          << readers << " readers, parts of at least " << smallest;
      // Without this check, a plan that quietly fell back to one reader would pass as well.
      EXPECT_GT(*inputs.partsOpened, 1) << "read in parts";
    }
  }
}

TEST_F(ReadingInPartsTest, ALogTooSmallForTwoPartsOrNotPlainIsReadFromStartToEnd) {
  inputs.logs["small.log"] = {mixedLog(), 0, std::nullopt, true};
  inputs.logs["stream"] = {mixedLog(), 0, std::nullopt, false};
  const std::string one = summaryOf("small.log", PartPlan{1, 1});
  // Two parts of half the log plus one byte would need more bytes than there are. For 1000 bytes
  // the smallest part would be 501, and only one fits.
  EXPECT_EQ(summaryOf("small.log", PartPlan{8, mixedLog().size() / 2 + 1}), one);
  EXPECT_EQ(summaryOf("stream", PartPlan{8, 1}), one);
  // The counter is not reset in this test, so one check covers all three runs.
  EXPECT_EQ(*inputs.partsOpened, 0);
}

TEST_F(ReadingInPartsTest, AFailurePartWayKeepsWhatOneReaderWouldHaveKept) {
  const std::string log = mixedLog();
  // The failing byte falls in an early part, in the middle and just before the end. Parts that
  // begin after it may hold entries that a single reader would never have reached, and these must
  // not be counted.
  for (const std::size_t failAt : {log.size() / 5, log.size() / 2, log.size() - 10}) {
    inputs.logs["system.log.1.gz"] = {log, 0, failAt, true};
    StatsOutcome single;
    StatsOutcome parted;
    const std::string one = summaryOf("system.log.1.gz", PartPlan{1, 1}, &single);
    EXPECT_EQ(summaryOf("system.log.1.gz", PartPlan{6, 100}, &parted), one) << failAt;
    EXPECT_EQ(parted.exitCode, exitUnreadable);
    // The messages must match as well, so the number of parts cannot be told from them.
    EXPECT_EQ(parted.diagnostics, single.diagnostics);
  }
}

struct FormCase {
  std::string name;
  OutputForm form;
};

void PrintTo(const FormCase& param, std::ostream* out) {
  *out << param.name;
}

// The parameter comes from the interface class because the fixture already derives from
// testing::Test; TestWithParam would bring in that base a second time.
class RowsInPartsTest : public ReadingInPartsTest, public testing::WithParamInterface<FormCase> {};

// The rows are numbered across the files and carry each entry's line in its own file.
TEST_P(RowsInPartsTest, AreTheRowsOfOneReaderInTheLogsOrder) {
  inputs.logs["system.log"] = {mixedLog(), 0, std::nullopt, true};
  inputs.logs["other.log"] = {mailerLines("\n") + mixedLog(), 0, std::nullopt, true};
  inputs.pieceSize = 61;
  // One file is named twice, so the run must go on numbering rows across files while the line
  // numbers start again in each. The other log has extra mailer lines in front, which shifts its
  // entries' lines.
  const std::vector<std::string> names = {"system.log", "other.log", "system.log"};
  const std::string one = outputOf(GetParam().form, names, PartPlan{1, 1});
  // Equal but nearly empty outputs would prove nothing, so the reference must have some size.
  ASSERT_GT(one.size(), 1000u);
  for (const unsigned readers : {2u, 3u, 7u}) {
    for (const std::uint64_t smallest : {1u, 333u, 4096u}) {
      *inputs.partsOpened = 0;
      EXPECT_EQ(outputOf(GetParam().form, names, PartPlan{readers, smallest}), one)
          << readers << " readers, parts of " << smallest;
      EXPECT_GT(*inputs.partsOpened, 1) << "read in parts";
    }
  }
}

TEST_P(RowsInPartsTest, AFailurePartWayOrAFullOutputEndsThemWhereOneReaderEnds) {
  const std::string log = mixedLog();
  for (const std::size_t failAt : {log.size() / 3, log.size() - 10}) {
    inputs.logs["system.log.1.gz"] = {log, 0, failAt, true};
    StatsOutcome single;
    StatsOutcome parted;
    const std::string one = outputOf(GetParam().form, {"system.log.1.gz"}, PartPlan{1, 1}, &single);
    EXPECT_EQ(outputOf(GetParam().form, {"system.log.1.gz"}, PartPlan{3, 200}, &parted), one);
    EXPECT_EQ(parted.diagnostics, single.diagnostics);
  }
  inputs.logs["system.log"] = {log, 0, std::nullopt, true};
  // Set only after the runs above, because it limits each output made from here on. The rows must
  // reach the output in the log's order, or a full output would stop at a different place than
  // with one reader.
  room = 700;
  StatsOutcome single;
  StatsOutcome parted;
  const std::string one = outputOf(GetParam().form, {"system.log"}, PartPlan{1, 1}, &single);
  EXPECT_EQ(outputOf(GetParam().form, {"system.log"}, PartPlan{4, 100}, &parted), one);
  // An output that refuses ends with the same exit code as an input that fails.
  EXPECT_EQ(parted.exitCode, exitUnreadable);
  EXPECT_EQ(parted.diagnostics, single.diagnostics);
}

// The page goes through the same tests as the rows; the summary has its own tests above.
INSTANTIATE_TEST_SUITE_P(Forms, RowsInPartsTest,
                         testing::Values(FormCase{"Csv", OutputForm::csv},
                                         FormCase{"Json", OutputForm::json},
                                         FormCase{"Html", OutputForm::html}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace korvex::stats
