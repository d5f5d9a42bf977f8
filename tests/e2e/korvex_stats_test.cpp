// korvex-stats as a sysop runs it: its options and exit codes, logs on disk in CR LF and LF,
// compressed with gzip (found by their content) or on standard input, several files with one
// that cannot be read, the summary's colours and bars by terminal and locale, and the HTML page
// put in place whole or not at all.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/korvex_stats_gzip.h"
#include "e2e/korvex_stats_run.h"
#include "support/e2e_harness.h"
#include "unit/stats/stats_logs.h"

namespace korvex::e2e {
namespace {

using namespace stats::testlogs;

std::string systemLog() {
  return mailerLines() + reportEntry(zyxelReport()) + mailerLines() + notListeningEntry() +
         reportEntry(otherModemReport(), "09:10:11") + mailerLines();
}

TEST(KorvexStatsCli, HelpGoesToStandardOutputWithExitCodeZero) {
  const RunResult run = runStats({"--help"});
  EXPECT_EQ(run.exitCode, 0);
  // Only the usage line at the head is pinned, so the list of options below it can grow without
  // breaking this test.
  EXPECT_TRUE(
      run.output.starts_with("Usage: korvex-stats [--csv | --json | --html FILE | --digest] "
                             "[OPTION]... LOGFILE...\n"));
  EXPECT_EQ(run.errorOutput, "");
}

TEST(KorvexStatsCli, VersionIsTheProjectsVersion) {
  const RunResult run = runStats({"--version"});
  EXPECT_EQ(run.exitCode, 0);
  // KORVEX_VERSION has to be a string literal, since it is joined to its neighbours at compile
  // time.
  EXPECT_EQ(run.output, "korvex-stats " KORVEX_VERSION "\n");
}

TEST(KorvexStatsCli, BadUsageIsExitCodeTwoWithAWordOnStandardError) {
  // The four cases are no log at all, a misspelt option, two output forms at once, and --html
  // without its file name. None of them creates a.log, but a log that cannot be read gives exit
  // code 1, so the 2 shows that the words themselves were refused.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {}, {"--cvs", "a.log"}, {"--csv", "--json", "a.log"}, {"--html"}}) {
    const RunResult run = runStats(args);
    EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(run.errorOutput.starts_with("korvex-stats: ")) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("korvex-stats --help"), std::string::npos);
  }
}

struct FileCase {
  // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
  // must differ from the other cases' names.
  std::string name;
  std::string bytes;  // the file's content
  std::string rows;   // the CSV rows after the header, with "LOG" for the file name
};

// GoogleTest prints a parameter through this operator, so a failure shows the case's name instead
// of a whole log or raw gzip bytes.
std::ostream& operator<<(std::ostream& out, const FileCase& c) {
  return out << c.name;
}

// Serves the LF and gzip cases as well, as the rows must not depend on how the log is stored.
// After the file come entry, line, stamp, kind, reason, speed, protocol, retrains requested and
// granted, blocks resent, FCS errors, link duration in seconds, date and datetime. A figure
// missing from a report is an empty field, not 0: the third row has 0 retrains requested but
// nothing for blocks resent. The last two fields are empty because nothing in these logs gives a
// date.
const std::string crlfRows =
    "LOG,1,5,14:02:37,report,Local Hang Up,14400,ARQ/V42b,1,0,2,3,720,,\n"
    "LOG,2,26,03:15:09,not-listening,,,,,,,,,,\n"
    "LOG,3,28,09:10:11,report,carrier lost,2400,,0,2,,,205,,\n";

// The same entries in the same order as systemLog, so that both give crlfRows. The stamps are
// written out only because the line end is the argument after them; they have to equal the
// builders' defaults.
std::string lfLog() {
  return mailerLines("\n") + reportEntry(zyxelReport(), "14:02:37", "\n") + mailerLines("\n") +
         notListeningEntry("03:15:09", "\n") + reportEntry(otherModemReport(), "09:10:11", "\n") +
         mailerLines("\n");
}

// Must stay an exact prefix of systemLog: the case with two gzip members compresses this part and
// then whatever follows its length in systemLog.
std::string firstHalf() {
  return mailerLines() + reportEntry(zyxelReport()) + mailerLines();
}

class KorvexStatsFiles : public testing::TestWithParam<FileCase> {};

TEST_P(KorvexStatsFiles, GivesTheEntriesAsCsvRows) {
  TempDir dir;
  // The name has no .gz even when the content is compressed, so the gzip cases pass only if the
  // program looks at the bytes.
  const std::string log = dir.file("system.log.1");
  writeFileBytes(log, GetParam().bytes);
  const RunResult run = runStats({"--csv", log});
  EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
  std::string rows = GetParam().rows;
  // Puts the real path in place of LOG in each row. The search resumes where the path was
  // inserted, so the path must not contain LOG in capitals itself.
  for (std::size_t at = rows.find("LOG"); at != std::string::npos; at = rows.find("LOG", at)) {
    rows.replace(at, 3, log);
  }
  EXPECT_EQ(run.output, csvHeaderLine + rows);
  // A log without entries is no failure: the exit code stays 0 and the header is still printed,
  // with only a note on standard error.
  EXPECT_EQ(run.errorOutput,
            rows.empty() ? "korvex-stats: " + log + ": no KORVEX entries found\n" : "");
}

// Gzip data may be several members one after another, as when compressed files are appended, so
// the reader has to go on after the first member ends; stopping there would lose rows 2 and 3. The
// gzip signature is two bytes, 1f 8b, so a file holding just 1f has to be read as text and end in
// the note about no entries, not in a decompression error.
INSTANTIATE_TEST_SUITE_P(
    Logs, KorvexStatsFiles,
    testing::Values(FileCase{"crlf", systemLog(), crlfRows}, FileCase{"lf", lfLog(), crlfRows},
                    FileCase{"gzip", gzipBytes(systemLog()), crlfRows},
                    FileCase{
                        "gzip_of_two_members",
                        gzipBytes(firstHalf()) + gzipBytes(systemLog().substr(firstHalf().size())),
                        crlfRows},
                    FileCase{"empty", "", ""},
                    FileCase{"a_lone_first_magic_byte_is_plain_text", "\x1f", ""}),
    [](const auto& tested) { return tested.param.name; });

TEST(KorvexStatsInput, ReadsStandardInputForADash) {
  TempDir dir;
  const std::string log = dir.file("in.log.gz");
  writeFileBytes(log, gzipBytes(systemLog()));
  // After -c and its script, sh takes the next argument as $0 and the one after as $1, so the
  // paths need no quoting inside the script. The shell opens the log, so the program sees neither
  // its name nor its .gz ending and must recognise gzip from the stream. With exec the program
  // replaces the shell, and its exit code is the one reported.
  const RunResult run = runProgram(
      "/bin/sh", {"-c", "exec \"$0\" --csv - <\"$1\"", statsBinary, log}, plainEnvironment);
  EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
  std::string rows = crlfRows;
  // For standard input the file column holds the dash that was given as the argument.
  for (std::size_t at = rows.find("LOG"); at != std::string::npos; at = rows.find("LOG", at)) {
    rows.replace(at, 3, "-");
  }
  EXPECT_EQ(run.output, csvHeaderLine + rows);
}

TEST(KorvexStatsInput, NamesTheFilesThatCannotBeReadAndReadsTheOthers) {
  TempDir dir;
  const std::string first = dir.file("a.log");
  const std::string last = dir.file("c.log");
  writeFileBytes(first, reportEntry(shortReport("First")));
  writeFileBytes(last, reportEntry(shortReport("Last")));
  std::filesystem::create_directory(dir.file("logs"));
  // The two bad arguments stand between the good ones, so the row for c.log shows that reading
  // went on after both failures. The exit code is still 1, which lets a script notice that the
  // figures are incomplete.
  const RunResult run = runStats({"--csv", first, dir.file("missing.log"), dir.file("logs"), last});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errorOutput, "korvex-stats: " + dir.file("missing.log") +
                                 ": No such file or directory\nkorvex-stats: " + dir.file("logs") +
                                 ": Is a directory\n");
  EXPECT_EQ(run.output, csvHeaderLine + first + ",1,2,14:02:37,report,First,,,,,,,,,\n" + last +
                            ",2,2,14:02:37,report,Last,,,,,,,,,\n");
}

TEST(KorvexStatsInput, ACutGzipFileKeepsTheEntriesBeforeTheCut) {
  TempDir dir;
  const std::string whole = gzipBytes(systemLog());
  const std::string log = dir.file("system.log.2.gz");
  // A gzip member ends in eight bytes of checksum and length. Dropping twelve removes those and
  // the last four bytes of compressed data, so the stream itself breaks off, not just its check.
  writeFileBytes(log, whole.substr(0, whole.size() - 12));
  const RunResult run = runStats({"--csv", log});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errorOutput, "korvex-stats: " + log + ": unexpected end of compressed data\n");
  // Only the start of the first row is required, as the cut falls in the compressed data and this
  // test does not fix how many later entries survive it.
  EXPECT_TRUE(run.output.starts_with(csvHeaderLine + log + ",1,5,14:02:37,report,Local Hang Up,"))
      << run.output;
}

TEST(KorvexStatsInput, ADamagedGzipFileIsNamed) {
  TempDir dir;
  std::string bytes = gzipBytes(systemLog());
  // Inverts every third byte of the compressed data. Starting at 12 spares the fixed ten-byte
  // header, so the file is still taken for gzip, and stopping eight bytes before the end spares
  // the trailer, so the damage lies in the data and not in the stored checksum.
  for (std::size_t i = 12; i < bytes.size() - 8; i += 3) bytes[i] = static_cast<char>(~bytes[i]);
  const std::string log = dir.file("bad.gz");
  writeFileBytes(log, bytes);
  const RunResult run = runStats({log});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.errorOutput.starts_with("korvex-stats: " + log + ": damaged compressed data"))
      << run.errorOutput;
}

// A log with 8-bit text (code page 437), a comma and quotes in a reason, and missing numbers.
std::string eightBitLog() {
  // In code page 437, 84 is ä and 94 is ö. A hex escape in C++ takes in as many hex digits as
  // follow, so these work only because a g and an escaped quote come next; a letter from a to f
  // would be swallowed. The first report has no counters, and the second, from zyxelReport, has 3
  // FCS errors, which gives the readers below one empty and one filled field.
  return reportEntry(
             {"Disconnect: Tr\x84ger weg, \"\x94\" ^[", "Last Speed/Protocol Connect 9600"}) +
         reportEntry(zyxelReport());
}

TEST(KorvexStatsOutput, CsvReadsBackWithPythonsCsvModuleInUtf8) {
  TempDir dir;
  writeFileBytes(dir.file("a.log"), eightBitLog());
  const RunResult csv = runStats({"--csv", dir.file("a.log")});
  ASSERT_EQ(csv.exitCode, 0) << csv.errorOutput;
  writeFileBytes(dir.file("rows.csv"), csv.output);
  // newline='' leaves line ends to the csv module, as its documentation asks, and PYTHONIOENCODING
  // keeps the printed ä and ö independent of the locale. repr makes the empty fcs_errors field
  // visible as ''. The reason comes back as one field only if the program quoted it and doubled
  // the quotes inside it.
  const RunResult python = runProgram(
      "/usr/bin/python3",
      {"-c",
       "import csv, sys\n"
       "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
       "    for row in csv.DictReader(f):\n"
       "        print(row['entry'], repr(row['reason']), row['speed'], repr(row['fcs_errors']))\n",
       dir.file("rows.csv")},
      {{"PYTHONIOENCODING", "utf-8"}});
  ASSERT_EQ(python.exitCode, 0) << python.errorOutput;
  EXPECT_EQ(python.output,
            "1 'Tr\xc3\xa4ger weg, \"\xc3\xb6\" ^[' 9600 ''\n"
            "2 'Local Hang Up' 14400 '3'\n");
}

TEST(KorvexStatsOutput, CsvImportsIntoSqliteWithItsNumbersAsNumbers) {
  if (access("/usr/bin/sqlite3", X_OK) != 0) GTEST_SKIP() << "sqlite3 is not installed";
  TempDir dir;
  writeFileBytes(dir.file("a.log"), eightBitLog());
  const RunResult csv = runStats({"--csv", dir.file("a.log")});
  ASSERT_EQ(csv.exitCode, 0) << csv.errorOutput;
  writeFileBytes(dir.file("rows.csv"), csv.output);
  // The import makes the table from the header row and leaves an empty field as an empty string,
  // so NULLIF turns it into NULL first. The sum over the whole table then skips it and is 3 on
  // both rows. A length of 18 counts characters: the same reason is 20 bytes in UTF-8, since ä and
  // ö take two each, so the text was read as UTF-8.
  const RunResult sqlite = runProgram(
      "/usr/bin/sqlite3",
      {dir.file("calls.db"), ".import --csv " + dir.file("rows.csv") + " calls",
       "UPDATE calls SET fcs_errors = NULLIF(fcs_errors, '');",
       "SELECT entry, reason, length(reason), typeof(fcs_errors), sum(fcs_errors) OVER () "
       "FROM calls ORDER BY entry;"});
  ASSERT_EQ(sqlite.exitCode, 0) << sqlite.errorOutput;
  EXPECT_EQ(sqlite.output,
            "1|Tr\xc3\xa4ger weg, \"\xc3\xb6\" ^[|18|null|3\n"
            "2|Local Hang Up|13|text|3\n");
}

TEST(KorvexStatsOutput, JsonLinesCarryTheBytesAsCodePage437) {
  TempDir dir;
  const std::string log = dir.file("a.log");
  writeFileBytes(
      log, reportEntry({"Disconnect: Tr\x84ger weg ^[ \x1a", "Last Speed/Protocol Connect 9600"}));
  const RunResult run = runStats({"--json", log});
  EXPECT_EQ(run.exitCode, 0);
  // Byte 84 becomes ä in UTF-8, while the control byte 1a is escaped, as JSON allows no raw
  // control characters in a string. That byte does not end the log either, because the speed comes
  // from the line after it. Figures the report lacks are null and not 0, so that a reader can tell
  // unknown from none.
  EXPECT_EQ(run.output,
            "{\"file\":\"" + log +
                "\",\"entry\":1,\"line\":2,\"stamp\":\"14:02:37\",\"kind\":\"report\","
                "\"reason\":\"Tr\xc3\xa4ger weg ^[ \\u001a\",\"speed\":9600,"
                "\"protocol\":null,\"retrains_requested\":null,\"retrains_granted\":null,"
                "\"blocks_resent\":null,\"fcs_errors\":null,\"link_duration_s\":null,"
                "\"date\":null,\"datetime\":null}\n");
}

TEST(KorvexStatsOutput, LogsWithoutEntriesAreNamedAndSaySo) {
  TempDir dir;
  writeFileBytes(dir.file("empty.log"), "");
  writeFileBytes(dir.file("binkd.log"), "+ 21 Dec 06:00:01 [1234] BEGIN, binkd/1.1a-115\n");
  // The second log has a dated mailer line but no entry, so a date alone does not count as
  // content. Each file gets its own note on standard error, while standard output has the sentence
  // just once for the whole run.
  const RunResult run = runStats({dir.file("empty.log"), dir.file("binkd.log")});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "no KORVEX entries found\n");
  EXPECT_EQ(run.errorOutput, "korvex-stats: " + dir.file("empty.log") +
                                 ": no KORVEX entries found\nkorvex-stats: " +
                                 dir.file("binkd.log") + ": no KORVEX entries found\n");
  const RunResult page = runStats({"--html", "-", dir.file("binkd.log")});
  EXPECT_EQ(page.exitCode, 0);
  EXPECT_NE(page.output.find(">no KORVEX entries found<"), std::string::npos);
}

TEST(KorvexStatsOutput, TheSummaryOfSeveralFiles) {
  TempDir dir;
  const std::string current = dir.file("system.log");
  const std::string rotated = dir.file("system.log.1.gz");
  writeFileBytes(current, systemLog());
  // The reason differs from systemLog's Local Hang Up in its hyphen and in case, so the summary
  // has to merge the two spellings into one row.
  writeFileBytes(
      rotated, gzipBytes(reportEntry(zyxelReport("Local Hang-up", "Connect 2400", 0, 0, 0, 3, 0))));
  const RunResult run = runStats({current, rotated});
  EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
  // The means cover only the reports that give the figure. FCS errors are 3 and 0 in two reports
  // and absent from the third, so the mean is 3 / 2 = 1.50 and one of two, 50.0%, has any. Link
  // durations of 720, 205 and 180 seconds average 368, shown as 0:06:08. Bars scale to the largest
  // count in their table and not to the percentage: a count of 2 gets the full width and 1 gets
  // half.
  EXPECT_EQ(run.output,
            "Entries          4\n"
            "  reports        3\n"
            "  not listening  1\n"
            "Period           no dated entries\n"
            "Dated            0 of 4 entries (0.0%)\n"
            "\n"
            "Reasons (3 reports)\n"
            // The rotated file is read first: its spelling is the first one seen.
            "  Local Hang-up  2   66.7%  ##############################\n"
            "  carrier lost   1   33.3%  ###############\n"
            "\n"
            "Speeds (bps)\n"
            "  2400   2   66.7%  ##############################\n"
            "  14400  1   33.3%  ###############\n"
            "\n"
            "Protocols\n"
            "  (no protocol)  2   66.7%  ##############################\n"
            "  ARQ/V42b       1   33.3%  ###############\n"
            "\n"
            "Counters               reports  with any      mean       max\n"
            "  Retrains requested         3     33.3%      0.33         1\n"
            "  Retrains granted           3     33.3%      0.67         2\n"
            "  Blocks resent              2     50.0%      1.00         2\n"
            "  FCS errors                 2     50.0%      1.50         3\n"
            "  Link duration              3    100.0%   0:06:08   0:12:00\n");
}

// Colour and bar style are expected separately because they have different causes: the kind of
// output with NO_COLOR and TERM decides the one, and the locale alone decides the other.
struct LookCase {
  std::string name;
  Environment env;
  OutputMode mode;
  bool colour;
  bool blocks;
};

std::ostream& operator<<(std::ostream& out, const LookCase& c) {
  return out << c.name;
}

class KorvexStatsLook : public testing::TestWithParam<LookCase> {};

TEST_P(KorvexStatsLook, ColoursOnlyATerminalAndDrawsBlocksOnlyUnderUtf8) {
  TempDir dir;
  const std::string log = dir.file("a.log");
  writeFileBytes(log, systemLog());
  const RunResult run = runStats({log}, GetParam().env, GetParam().mode);
  EXPECT_EQ(run.exitCode, 0);
  // Comparing the search result with the expected flag tests both directions, so a case without
  // colour fails if the bold heading turns up. The heading counts 2 reports because the
  // not-listening entry has no reason.
  EXPECT_EQ(run.output.find("\x1b[1mReasons (2 reports)\x1b[0m") != std::string::npos,
            GetParam().colour)
      << run.output;
  // Without colour there may be no escape byte anywhere, not only none around this heading.
  EXPECT_EQ(run.output.find('\x1b') != std::string::npos, GetParam().colour);
  EXPECT_EQ(run.output.find("███") != std::string::npos, GetParam().blocks);
  EXPECT_EQ(run.output.find("###") != std::string::npos, !GetParam().blocks);
}

// An empty variable counts as unset: an empty NO_COLOR leaves colour on, and in pipe_utf8 the
// empty LC_ALL and LC_CTYPE let LANG decide. An LC_CTYPE of plain UTF-8 is a locale name with no
// codeset after a dot, so its bars are drawn with number signs. The pipe case keeps its blocks,
// which shows that losing the terminal costs only the colour.
INSTANTIATE_TEST_SUITE_P(
    Looks, KorvexStatsLook,
    testing::Values(LookCase{"terminal_utf8",
                             {{"LC_ALL", "C.UTF-8"}, {"NO_COLOR", ""}, {"TERM", "xterm"}},
                             OutputMode::terminal,
                             true,
                             true},
                    LookCase{"terminal_no_color",
                             {{"LC_ALL", "C.UTF-8"}, {"NO_COLOR", "1"}, {"TERM", "xterm"}},
                             OutputMode::terminal,
                             false,
                             true},
                    LookCase{"terminal_dumb",
                             {{"LC_ALL", "C.UTF-8"}, {"NO_COLOR", ""}, {"TERM", "dumb"}},
                             OutputMode::terminal,
                             false,
                             true},
                    // The codeset of the locale's name decides, as for korvex.
                    LookCase{"terminal_locale_without_codeset",
                             {{"LC_ALL", ""}, {"LC_CTYPE", "UTF-8"}, {"TERM", "xterm"}},
                             OutputMode::terminal,
                             true,
                             false},
                    LookCase{"terminal_c_locale",
                             {{"LC_ALL", "C"}, {"NO_COLOR", ""}, {"TERM", "xterm"}},
                             OutputMode::terminal,
                             true,
                             false},
                    LookCase{
                        "pipe_utf8",
                        {{"LC_ALL", ""}, {"LC_CTYPE", ""}, {"LANG", "C.UTF-8"}, {"TERM", "xterm"}},
                        OutputMode::plain,
                        false,
                        true},
                    LookCase{"file_c_locale",
                             {{"LC_ALL", "POSIX"}, {"TERM", "xterm"}},
                             OutputMode::file,
                             false,
                             false}),
    [](const auto& tested) { return tested.param.name; });

std::vector<std::string> namesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(item.path().filename().string());
  }
  // directory_iterator gives names in no fixed order, so they are sorted to compare with a written
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// The head of a page that an earlier run wrote.
const std::string oldPage =
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"generator\" content=\"korvex-stats\">\n<title>the old report</title>\n";

TEST(KorvexStatsHtml, PutsThePageInPlaceAndLeavesNothingElse) {
  TempDir dir;
  const std::string log = dir.file("a.log");
  writeFileBytes(log, systemLog());
  writeFileBytes(dir.file("report.html"), oldPage);
  const RunResult run = runStats({"--html", dir.file("report.html"), log});
  EXPECT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(run.output, "");
  const std::string page = readFileBytes(dir.file("report.html"));
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  EXPECT_TRUE(page.ends_with("</html>\n"));
  // Any temporary file that the run left beside the page would show up here as a third name.
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"a.log", "report.html"}));
  // The page must be readable by its owner, whatever mode it was first created with.
  EXPECT_EQ(std::filesystem::status(dir.file("report.html")).permissions() &
                std::filesystem::perms::owner_read,
            std::filesystem::perms::owner_read);
}

TEST(KorvexStatsHtml, APageThatCannotBeWrittenWholeLeavesTheOldOne) {
  TempDir dir;
  const std::string log = dir.file("a.log");
  writeFileBytes(log, systemLog());
  writeFileBytes(dir.file("report.html"), oldPage);
  // A file size limit of 512 bytes stops the page part-way; SIGXFSZ ignored makes it a short write.
  const RunResult run =
      runProgram("/bin/sh",
                 {"-c", "trap '' XFSZ; ulimit -f 1; exec \"$0\" --html \"$1\" \"$2\"", statsBinary,
                  dir.file("report.html"), log},
                 plainEnvironment);
  // The exit code is 1, as for a log that cannot be read, because the run failed while working; a
  // target refused beforehand gives 2.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errorOutput, "korvex-stats: " + dir.file("report.html") + ": File too large\n");
  EXPECT_EQ(readFileBytes(dir.file("report.html")), oldPage);
  EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"a.log", "report.html"}));
}

TEST(KorvexStatsHtml, AMissingDirectoryIsNamed) {
  TempDir dir;
  const std::string log = dir.file("a.log");
  writeFileBytes(log, systemLog());
  const RunResult run = runStats({"--html", dir.file("gone/report.html"), log});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.errorOutput,
            "korvex-stats: " + dir.file("gone/report.html") + ": No such file or directory\n");
}

TEST(KorvexStatsHtml, ANewNameAndAnEarlierPageTakeThePage) {
  TempDir dir;
  writeFileBytes(dir.file("a.log"), systemLog());
  const RunResult first = runStats({"--html", dir.file("new.html"), dir.file("a.log")});
  ASSERT_EQ(first.exitCode, 0) << first.errorOutput;
  const std::string page = readFileBytes(dir.file("new.html"));
  // Doubling the log changes the figures, so the second page must differ from the first; with the
  // same log, a run that wrote nothing would look the same. The page replaced here is one the
  // program really wrote, not the hand-made head in oldPage.
  writeFileBytes(dir.file("a.log"), systemLog() + systemLog());
  const RunResult again = runStats({"--html", dir.file("new.html"), dir.file("a.log")});
  EXPECT_EQ(again.exitCode, 0) << again.errorOutput;
  EXPECT_NE(readFileBytes(dir.file("new.html")), page);
}

struct RefusedTarget {
  std::string name;
  // Makes the target in `dir` and gives its path and the arguments after it.
  std::function<std::string(const TempDir& dir, std::vector<std::string>& logs)> make;
  std::string reason;  // after "PATH: "
};

std::ostream& operator<<(std::ostream& out, const RefusedTarget& c) {
  return out << c.name;
}

class KorvexStatsHtmlRefuses : public testing::TestWithParam<RefusedTarget> {};

// A description of what the name is, to see that it is left as it was.
std::string stateOf(const std::string& path) {
  struct stat info {};
  // lstat describes a symbolic link itself, where stat would follow it and fail on a dangling one.
  if (lstat(path.c_str(), &info) != 0) return "none";
  // The inode number reveals a file that was replaced by another with the same content.
  std::string state = std::to_string(info.st_mode) + " " + std::to_string(info.st_ino);
  // Only a regular file is read, since opening a FIFO that has no writer would block the test.
  if (S_ISREG(info.st_mode)) state += " " + readFileBytes(path);
  if (S_ISLNK(info.st_mode)) state += " -> " + std::filesystem::read_symlink(path).string();
  return state;
}

TEST_P(KorvexStatsHtmlRefuses, WithExitCodeTwoBeforeReadingAndTouchesNothing) {
  TempDir dir;
  writeFileBytes(dir.file("system.log"), systemLog());
  writeFileBytes(dir.file("system.log.1"), systemLog());
  std::vector<std::string> logs = {dir.file("system.log.1")};
  // The target is made before the state and the names are recorded, so what make adds to the
  // directory is not taken for a trace of the run. It may also add to logs, which is how the
  // target becomes an input.
  const std::string target = GetParam().make(dir, logs);
  const std::string before = stateOf(target);
  const std::vector<std::string> namesBefore = namesIn(dir);
  std::vector<std::string> args = {"--html", target};
  args.insert(args.end(), logs.begin(), logs.end());
  const RunResult run = runStats(args);
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_EQ(run.output, "");
  // The whole of standard error is this one line, so the refusal comes without any message about
  // the logs.
  EXPECT_EQ(run.errorOutput, "korvex-stats: " + target + ": " + GetParam().reason + "\n");
  EXPECT_EQ(stateOf(target), before);
  EXPECT_EQ(namesIn(dir), namesBefore);
}

const std::string notAPage = "; --html writes a new file or replaces a page korvex-stats wrote";

// The order of the checks shows in the reasons. system.log holds no page in either case, but once
// it is also an input the message says so, so that check comes before the one on content.
INSTANTIATE_TEST_SUITE_P(
    Targets, KorvexStatsHtmlRefuses,
    testing::Values(RefusedTarget{"a_device",
                                  [](const TempDir&, auto&) { return std::string("/dev/null"); },
                                  "is a device" + notAPage},
                    // The glob after the option: the live log is taken as the page's name.
                    RefusedTarget{"the_live_log_before_the_others",
                                  [](const TempDir& dir, auto&) { return dir.file("system.log"); },
                                  "holds no page of korvex-stats; --html replaces nothing else"},
                    RefusedTarget{"one_of_the_inputs",
                                  [](const TempDir& dir, auto& logs) {
                                    logs.push_back(dir.file("system.log"));
                                    return dir.file("system.log");
                                  },
                                  "is one of the logs to read"},
                    RefusedTarget{"a_hard_link_of_an_input",
                                  [](const TempDir& dir, auto&) {
                                    // The two paths differ but lead to one file, so comparing
                                    // names would miss it; the program has to compare the files
                                    // themselves.
                                    std::filesystem::create_hard_link(dir.file("system.log.1"),
                                                                      dir.file("link.html"));
                                    return dir.file("link.html");
                                  },
                                  "is one of the logs to read"},
                    RefusedTarget{"a_symbolic_link_to_a_page",
                                  [](const TempDir& dir, auto&) {
                                    writeFileBytes(dir.file("page.html"), oldPage);
                                    // The link leads to a page that could be replaced under its
                                    // own name, so it is the link that is refused and not the
                                    // content behind it.
                                    std::filesystem::create_symlink(dir.file("page.html"),
                                                                    dir.file("report.html"));
                                    return dir.file("report.html");
                                  },
                                  "is a symbolic link" + notAPage},
                    RefusedTarget{"a_dangling_symbolic_link",
                                  [](const TempDir& dir, auto&) {
                                    // Following this link finds nothing, so a check that followed
                                    // links would take the name for a new file.
                                    std::filesystem::create_symlink(dir.file("nowhere/page.html"),
                                                                    dir.file("report.html"));
                                    return dir.file("report.html");
                                  },
                                  "is a symbolic link" + notAPage},
                    RefusedTarget{"a_fifo",
                                  [](const TempDir& dir, auto&) {
                                    // Nothing has the other end open, so a program that opened the
                                    // FIFO to look for a page would hang here instead of failing.
                                    mkfifo(dir.file("report.html").c_str(), 0600);
                                    return dir.file("report.html");
                                  },
                                  "is a FIFO" + notAPage},
                    RefusedTarget{"a_directory",
                                  [](const TempDir& dir, auto&) {
                                    std::filesystem::create_directory(dir.file("report.html"));
                                    return dir.file("report.html");
                                  },
                                  "is a directory" + notAPage}),
    [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace korvex::e2e
