// A whole run of the log reader against in-memory logs: files read in the order given and their
// entries numbered across them, an unreadable file named while the others are read, output that
// fails, and the HTML page put in place whole.

#include "stats/stats_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "stats/entry_rows.h"
#include "stats/html_report.h"
#include "unit/stats/stats_fakes.h"
#include "unit/stats/stats_logs.h"

namespace korvex::stats {
namespace {

using namespace testlogs;

// Runs runStats on logs held in memory, so that a test sees the exit code, the diagnostics and
// both places where output can go. A test fills inputs with bytes or an error per file name, calls
// run, and compares the outcome with output, which stands for standard output, and with
// wholeFiles, which takes the HTML page. The fakes last as long as the test, so a second run
// starts with what the first left in them; that is why some tests clear output.text between runs.
class StatsRun : public testing::Test {
 protected:
  // Builds the options anew on each call, so nothing but the fakes carries over from one run to
  // the next.
  StatsOutcome run(OutputForm form, std::vector<std::string> files, std::string htmlPath = {}) {
    StatsOptions options;
    options.form = form;
    options.files = std::move(files);
    options.htmlPath = std::move(htmlPath);
    StatsHost host{inputs, output, wholeFiles, Presentation{}};
    return runStats(options, host);
  }

  fakes::FakeLogInputs inputs;
  fakes::FakeOutput output;
  fakes::FakeWholeFiles wholeFiles;
};

// Takes the form as its parameter, so that one test body checks a rule that must hold alike in the
// summary, CSV, JSON and HTML.
class StatsRunByForm : public StatsRun, public testing::WithParamInterface<OutputForm> {};

TEST_F(StatsRun, NumbersTheEntriesOverAllFilesInTheOrderGiven) {
  inputs.logs["b.log"].bytes = reportEntry(shortReport("B1")) + notListeningEntry();
  inputs.logs["a.log"].bytes = mailerLines() + reportEntry(shortReport("A1"));
  inputs.logs["c.log"].bytes = reportEntry(shortReport("C1"));
  // b.log is given first though it sorts after a.log: the rows must follow the arguments, not the
  // names.
  const StatsOutcome outcome = run(OutputForm::csv, {"b.log", "a.log", "c.log"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(outcome.diagnostics.empty());
  EXPECT_EQ(output.text, std::string(csvHeader) + "\n" +
                             "b.log,1,2,14:02:37,report,B1,,,,,,,,,\n"
                             "b.log,2,6,03:15:09,not-listening,,,,,,,,,,\n"
                             "a.log,3,5,14:02:37,report,A1,,,,,,,,,\n"
                             "c.log,4,2,14:02:37,report,C1,,,,,,,,,\n");
}

TEST_F(StatsRun, NamesAnUnreadableFileAndReadsTheOthers) {
  inputs.logs["a.log"].bytes = reportEntry(shortReport("A1"));
  // This log is known but fails to open, while missing.log below has no entry in the map at all;
  // the run must tell the two errors apart.
  inputs.logs["locked.log"].openError = EACCES;
  inputs.logs["c.log"].bytes = reportEntry(shortReport("C1"));
  const StatsOutcome outcome =
      run(OutputForm::json, {"a.log", "missing.log", "locked.log", "c.log"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.diagnostics,
            (std::vector<std::string>{"korvex-stats: missing.log: No such file or directory",
                                      "korvex-stats: locked.log: Permission denied"}));
  EXPECT_NE(
      output.text.find(
          "\"entry\":1,\"line\":2,\"stamp\":\"14:02:37\",\"kind\":\"report\",\"reason\":\"A1\""),
      std::string::npos);
  // The report of c.log is entry 2: the two files that could not be read use up no number.
  EXPECT_NE(output.text.find("\"file\":\"c.log\",\"entry\":2,"), std::string::npos);
}

TEST_F(StatsRun, KeepsTheEntriesReadBeforeAFileFailsPartWay) {
  const std::string first = reportEntry(shortReport("before"));
  inputs.logs["old.log.gz"].bytes = first + reportEntry(shortReport("after"));
  // The failure comes five bytes into the line below the second header: 3 bytes for the blank line
  // before it, the header, 2 for its line end, then 5. The second entry has begun but has no whole
  // line, so it gives no row.
  inputs.logs["old.log.gz"].failAfter = first.size() + 3 + reportHeader.size() + 2 + 5;
  const StatsOutcome outcome = run(OutputForm::csv, {"old.log.gz"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(
      outcome.diagnostics,
      std::vector<std::string>{"korvex-stats: old.log.gz: unexpected end of compressed data"});
  EXPECT_EQ(output.text,
            std::string(csvHeader) + "\n" + "old.log.gz,1,2,14:02:37,report,before,,,,,,,,,\n");
}

// Two damaged entries in two files: a header without lines and an entry cut by a mailer's
// line. The summary and the page count them; the rows hold the cut entry only.
TEST_F(StatsRun, CountsTheDamagedEntriesInTheSummaryAndThePageOnly) {
  inputs.logs["a.log"].bytes = reportEntry(shortReport("Whole")) + " \r\n" + reportHeader;
  inputs.logs["b.log"].bytes = " \r\n" + reportHeader +
                               "\r\n+ 14:02:37  Disconnect Reason   Cut\r\n" + mailerLines() +
                               reportEntry(shortReport("After"));
  // Three entries count: Whole, Cut and After. The bare header at the end of a.log adds to the
  // damaged ones only and Cut adds to both, which gives 3 and 2.
  run(OutputForm::summary, {"a.log", "b.log"});
  EXPECT_TRUE(
      output.text.starts_with("Entries          3\n  reports        3\n"
                              "  not listening  0\nDamaged          2\n"))
      << output.text;
  output.text.clear();
  run(OutputForm::html, {"a.log", "b.log"}, "-");
  EXPECT_NE(output.text.find("<tr><th>Damaged entries</th><td class=\"n\">2</td></tr>"),
            std::string::npos);
  for (const OutputForm form : {OutputForm::csv, OutputForm::json}) {
    output.text.clear();
    run(form, {"a.log", "b.log"});
    // The first letter is left off so that the search finds the word with a capital or without.
    EXPECT_EQ(output.text.find("amaged"), std::string::npos);
    // Three rows in either form; CSV has its header line on top, hence 4 against 3.
    EXPECT_EQ(std::count(output.text.begin(), output.text.end(), '\n'),
              form == OutputForm::csv ? 4 : 3);
  }
  output.text.clear();
  // Without damage the line is left out rather than shown with a zero.
  inputs.logs["a.log"].bytes = reportEntry(shortReport("Whole"));
  run(OutputForm::summary, {"a.log"});
  EXPECT_EQ(output.text.find("Damaged"), std::string::npos);
}

TEST_P(StatsRunByForm, NamesEachFileThatHeldNoEntryAndStillExitsZero) {
  inputs.logs["empty.log"].bytes = "";
  inputs.logs["mailer.log"].bytes = mailerLines();
  inputs.logs["a.log"].bytes = reportEntry(shortReport("A1"));
  inputs.logs["cut.log"].bytes = mailerLines();
  // This log fails before it has given any entry. It is named by its read error alone; the message
  // about no entries must not come on top of it.
  inputs.logs["cut.log"].failAfter = 3;
  const StatsOutcome outcome =
      run(GetParam(), {"empty.log", "a.log", "mailer.log", "cut.log"}, "page.html");
  EXPECT_EQ(outcome.diagnostics,
            (std::vector<std::string>{"korvex-stats: empty.log: no KORVEX entries found",
                                      "korvex-stats: mailer.log: no KORVEX entries found",
                                      "korvex-stats: cut.log: unexpected end of compressed data"}));
  EXPECT_EQ(outcome.exitCode, 1);
  // The exit code 1 came from cut.log. With that gone, empty.log is still in the run and the code
  // must be 0.
  inputs.logs.erase("cut.log");
  EXPECT_EQ(run(GetParam(), {"empty.log", "a.log"}, "page.html").exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Forms, StatsRunByForm,
                         testing::Values(OutputForm::summary, OutputForm::csv, OutputForm::json,
                                         OutputForm::html));

TEST_F(StatsRun, WritesTheSummaryAtTheEnd) {
  inputs.logs["a.log"].bytes = reportEntry(zyxelReport()) + notListeningEntry();
  const StatsOutcome outcome = run(OutputForm::summary, {"a.log"});
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(
      output.text.starts_with("Entries          2\n  reports        1\n  not listening  1\n"));
  // The share is taken over the reports, not the entries: 1 of 1 is 100.0% although the log holds
  // two entries.
  EXPECT_NE(output.text.find("  Local Hang Up  1  100.0%  ###"), std::string::npos);
  EXPECT_GE(output.flushes, 1);
}

TEST_F(StatsRun, AFailedOutputEndsTheRunWithExitCodeOne) {
  inputs.logs["a.log"].bytes = reportEntry(shortReport("A1"));
  output.room = 10;
  // Two files are given but one message is expected: the failed output is told once, not again for
  // the second file.
  const StatsOutcome outcome = run(OutputForm::csv, {"a.log", "a.log"});
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.diagnostics,
            std::vector<std::string>{"korvex-stats: standard output: No space left on device"});
}

TEST_F(StatsRun, PutsTheHtmlPageInPlaceAndWritesNothingElse) {
  inputs.logs["a.log"].bytes = reportEntry(zyxelReport());
  const StatsOutcome outcome = run(OutputForm::html, {"a.log"}, "out/report.html");
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_TRUE(output.text.empty());
  // Asserted with count first, because operator[] below would add an empty page under a missing
  // name.
  ASSERT_EQ(wholeFiles.files.count("out/report.html"), 1u);
  EXPECT_TRUE(wholeFiles.files["out/report.html"].starts_with("<!DOCTYPE html>"));
}

TEST_F(StatsRun, HtmlToADashGoesToStandardOutput) {
  inputs.logs["a.log"].bytes = reportEntry(zyxelReport());
  EXPECT_EQ(run(OutputForm::html, {"a.log"}, "-").exitCode, 0);
  EXPECT_TRUE(output.text.starts_with("<!DOCTYPE html>"));
  EXPECT_TRUE(wholeFiles.files.empty());
}

TEST_F(StatsRun, APageThatCannotBeWrittenIsExitCodeOne) {
  inputs.logs["a.log"].bytes = reportEntry(zyxelReport());
  // The log is read without trouble and only the write fails. That gives 1, as an unreadable log
  // does, and the message names the path of the page.
  wholeFiles.writeError = ENOENT;
  const StatsOutcome outcome = run(OutputForm::html, {"a.log"}, "gone/report.html");
  EXPECT_EQ(outcome.exitCode, 1);
  EXPECT_EQ(outcome.diagnostics,
            std::vector<std::string>{"korvex-stats: gone/report.html: No such file or directory"});
}

TEST_F(StatsRun, APageThatMayNotReplaceItsFileEndsTheRunBeforeAnythingIsRead) {
  wholeFiles.refused["/dev/null"] = "is a device";
  const StatsOutcome outcome = run(OutputForm::html, {"missing.log"}, "/dev/null");
  // Code 2 sets a refused page apart from the 1 of a read or write that failed.
  EXPECT_EQ(outcome.exitCode, 2);
  // Nothing read: the missing log is not named.
  EXPECT_EQ(outcome.diagnostics, std::vector<std::string>{"korvex-stats: /dev/null: is a device"});
  EXPECT_TRUE(wholeFiles.files.empty());
  EXPECT_TRUE(output.text.empty());
}

TEST_F(StatsRun, ThePageCarriesTheMarkThatAllowsItsReplacement) {
  inputs.logs["a.log"].bytes = reportEntry(zyxelReport());
  EXPECT_EQ(run(OutputForm::html, {"a.log"}, "report.html").exitCode, 0);
  // One check for the page that goes to a file. The later run to a dash has no file to replace, so
  // the count stays at 1.
  EXPECT_EQ(wholeFiles.checks, 1);
  // The mark must lie whole within the first 200 bytes; further down it would fail here even if
  // present.
  EXPECT_NE(wholeFiles.files["report.html"].substr(0, 200).find(pageMarker), std::string::npos);
  EXPECT_EQ(run(OutputForm::html, {"a.log"}, "-").exitCode, 0);
  EXPECT_EQ(wholeFiles.checks, 1);
}

}  // namespace
}  // namespace korvex::stats
