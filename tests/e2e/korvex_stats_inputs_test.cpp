// korvex-stats over the files a sysop's rotation leaves: logs compressed with gzip, xz, bzip2 or
// zstd by the Debian tools (whatever the name), streams joined one after another, zero padding
// after the last one, bytes after it that are neither, and files of other formats (an archive, a
// program, a compression it cannot read), which are named while the other files are read.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e/korvex_stats_gzip.h"
#include "e2e/korvex_stats_run.h"
#include "support/e2e_harness.h"
#include "unit/stats/stats_logs.h"

namespace korvex::e2e {
namespace {

using namespace stats::testlogs;

// The log is split between entries: this half holds one entry and secondHalf() two, so two streams
// joined in order unpack to exactly the text of systemLog().
std::string firstHalf() {
  return mailerLines() + reportEntry(zyxelReport()) + mailerLines();
}
std::string secondHalf() {
  return notListeningEntry() + reportEntry(otherModemReport(), "09:10:11") + mailerLines();
}
std::string systemLog() {
  return firstHalf() + secondHalf();
}

// The third column counts lines of the unpacked text from the start of the file, not of a stream:
// the entries at 26 and 28 lie in the second half, and a count begun again at a second stream
// would fail here. Columns an entry has no value for stay empty.
const std::string allRows =
    "LOG,1,5,14:02:37,report,Local Hang Up,14400,ARQ/V42b,1,0,2,3,720,,\n"
    "LOG,2,26,03:15:09,not-listening,,,,,,,,,,\n"
    "LOG,3,28,09:10:11,report,carrier lost,2400,,0,2,,,205,,\n";
// What is left when reading stops after the first stream: the one entry of firstHalf(), the same
// as the first row of allRows.
const std::string firstRow = "LOG,1,5,14:02:37,report,Local Hang Up,14400,ARQ/V42b,1,0,2,3,720,,\n";

const std::string notAStream =
    ": bytes after the compressed data that are neither another stream nor zero padding\n";

// How a case's file is made in its directory.
enum class Tool { none, gzip, xz, bzip2, zstd, tar, zip };

// One stretch of the file under test. Several pieces make joined streams, or a stream with padding
// or stray bytes after it.
struct Piece {
  Tool tool;
  std::string bytes;  // the text the tool compresses or packs, or the bytes as they are
};

// A file to build and what korvex-stats must make of it. Rows and error are independent: a file
// can yield the rows of its good part and still end with a message and exit code 1.
struct InputCase {
  std::string name;
  std::vector<Piece> pieces;  // joined into the file in this order
  std::string rows;           // the CSV rows after the header, "LOG" for the file's name
  int exitCode;
  std::string error;  // after "korvex-stats: LOG" on standard error; empty: nothing there
};

// Lets GoogleTest print a case by its name in place of a dump of the object's bytes.
std::ostream& operator<<(std::ostream& out, const InputCase& c) {
  return out << c.name;
}

// The name serves three ends: the path toolMissing() looks for, the compressor's command in
// made(), and the text of skips and failures.
std::string toolName(Tool tool) {
  switch (tool) {
    case Tool::gzip:
      return "gzip";
    case Tool::xz:
      return "xz";
    case Tool::bzip2:
      return "bzip2";
    case Tool::zstd:
      return "zstd";
    case Tool::tar:
      return "tar";
    case Tool::zip:
      return "zip";
    case Tool::none:
      break;
  }
  return {};
}

// Tool::none runs no program, so it is never missing; Tool::xz, for one, needs an executable
// /usr/bin/xz.
bool toolMissing(Tool tool) {
  return tool != Tool::none && ::access(("/usr/bin/" + toolName(tool)).c_str(), X_OK) != 0;
}

// The bytes the Debian tool makes of `text`, as logrotate's compresscmd leaves them.
std::string made(const TempDir& dir, const Piece& piece) {
  if (piece.tool == Tool::none) return piece.bytes;
  writeFileBytes(dir.file("text.log"), piece.bytes);
  // zip appends .zip to an archive name without an extension, so its output is named that way from
  // the start and is found again below.
  const std::string out = dir.file(piece.tool == Tool::zip ? "made.zip" : "made");
  std::string command;
  switch (piece.tool) {
    case Tool::tar:
      // Changing directory first stores the member as plain text.log, without the temporary
      // directory's path.
      command = "cd \"$1\" && tar -cf \"$2\" text.log";
      break;
    case Tool::zip:
      command = "cd \"$1\" && zip -q \"$2\" text.log";
      break;
    default:
      // Reading standard input gives the compressor no file name to record or to judge by its
      // suffix, and -c leaves the input file in place.
      command = toolName(piece.tool) + " -c -q <\"$1/text.log\" >\"$2\"";
      break;
  }
  // The argument after the command becomes $0, so the directory is $1 and the output $2. Passed
  // this way, the paths need no quoting inside the command text.
  const RunResult run = runProgram("/bin/sh", {"-c", command, "sh", dir.path(), out});
  if (run.exitCode != 0) throw std::runtime_error(toolName(piece.tool) + " failed");
  // Read before both files are removed. Removing them lets the next piece start afresh, as zip
  // would add to an archive that already exists.
  std::string bytes = readFileBytes(out);
  ::unlink(out.c_str());
  ::unlink(dir.file("text.log").c_str());
  return bytes;
}

// Fills in the expected rows: named(allRows, "-") makes each of the three rows begin with "-,".
std::string named(std::string text, const std::string& log) {
  for (std::size_t at = text.find("LOG"); at != std::string::npos; at = text.find("LOG", at)) {
    text.replace(at, 3, log);
  }
  return text;
}

class KorvexStatsInputs : public testing::TestWithParam<InputCase> {};

TEST_P(KorvexStatsInputs, ReadsWhatTheFileHoldsAndNamesWhatItCannot) {
  // Every tool is looked for before anything is made, so a case of several pieces is either run
  // whole or skipped.
  for (const Piece& piece : GetParam().pieces) {
    if (toolMissing(piece.tool)) GTEST_SKIP() << "no " << toolName(piece.tool) << "(1)";
  }
  TempDir dir;
  std::string bytes;
  for (const Piece& piece : GetParam().pieces) bytes += made(dir, piece);
  // The name has no compression suffix, so the format can be told only from the content.
  const std::string log = dir.file("system.log.3");
  writeFileBytes(log, bytes);
  const RunResult run = runProgram(statsBinary, {"--csv", log}, plainEnvironment);
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.errorOutput;
  // The header line is expected even where no row is, as for the archives.
  EXPECT_EQ(run.output, csvHeaderLine + named(GetParam().rows, log));
  // An empty error means standard error must be wholly empty, not merely free of this file's name.
  EXPECT_EQ(run.errorOutput,
            GetParam().error.empty() ? "" : "korvex-stats: " + log + GetParam().error);
}

// Built from a count, since a literal would end at its first zero byte. The length is a multiple
// of four, as the xz format demands of padding between or after streams.
const std::string zeros(4096, '\0');

// Where stray bytes follow a good stream, its rows are still expected, with exit code 1. Zeros
// before a stray byte do not excuse it, and a gzip member after a zstd frame counts as stray too.
// The ELF literal is split because the hex escape would otherwise take in the E. "BZh " lacks the
// digit a bzip2 header has after BZh, so that file is plain text and its line numbers stay the
// same. Case names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, KorvexStatsInputs,
    testing::Values(
        InputCase{"xz", {{Tool::xz, systemLog()}}, allRows, 0, ""},
        InputCase{"bzip2", {{Tool::bzip2, systemLog()}}, allRows, 0, ""},
        InputCase{"zstd", {{Tool::zstd, systemLog()}}, allRows, 0, ""},
        InputCase{"gzip", {{Tool::gzip, systemLog()}}, allRows, 0, ""},
        InputCase{"gzip_members",
                  {{Tool::gzip, firstHalf()}, {Tool::gzip, secondHalf()}},
                  allRows,
                  0,
                  ""},
        InputCase{
            "xz_streams", {{Tool::xz, firstHalf()}, {Tool::xz, secondHalf()}}, allRows, 0, ""},
        InputCase{"bzip2_streams",
                  {{Tool::bzip2, firstHalf()}, {Tool::bzip2, secondHalf()}},
                  allRows,
                  0,
                  ""},
        InputCase{
            "zstd_frames", {{Tool::zstd, firstHalf()}, {Tool::zstd, secondHalf()}}, allRows, 0, ""},
        InputCase{"gzip_with_zero_padding",
                  {{Tool::gzip, systemLog()}, {Tool::none, zeros}},
                  allRows,
                  0,
                  ""},
        InputCase{"gzip_members_with_zero_padding",
                  {{Tool::gzip, firstHalf()},
                   {Tool::gzip, secondHalf()},
                   {Tool::none, std::string(1, '\0')}},
                  allRows,
                  0,
                  ""},
        InputCase{
            "xz_with_zero_padding", {{Tool::xz, systemLog()}, {Tool::none, zeros}}, allRows, 0, ""},
        InputCase{"zstd_with_zero_padding",
                  {{Tool::zstd, systemLog()}, {Tool::none, zeros}},
                  allRows,
                  0,
                  ""},
        InputCase{"gzip_with_trailing_garbage",
                  {{Tool::gzip, firstHalf()}, {Tool::none, "garbage\n"}},
                  firstRow,
                  1,
                  notAStream},
        InputCase{"gzip_with_garbage_after_zeros",
                  {{Tool::gzip, firstHalf()}, {Tool::none, zeros + "x"}},
                  firstRow,
                  1,
                  notAStream},
        InputCase{"bzip2_with_trailing_garbage",
                  {{Tool::bzip2, firstHalf()}, {Tool::none, "\x7f"}},
                  firstRow,
                  1,
                  notAStream},
        InputCase{"xz_with_trailing_garbage",
                  {{Tool::xz, firstHalf()}, {Tool::none, "xz"}},
                  firstRow,
                  1,
                  notAStream},
        InputCase{"zstd_with_a_gzip_member_after_it",
                  {{Tool::zstd, firstHalf()}, {Tool::gzip, secondHalf()}},
                  firstRow,
                  1,
                  notAStream},
        InputCase{"tar_archive", {{Tool::tar, systemLog()}}, "", 1, ": a tar archive, not a log\n"},
        InputCase{"zip_archive", {{Tool::zip, systemLog()}}, "", 1, ": a zip archive, not a log\n"},
        InputCase{"elf_binary",
                  {{Tool::none, std::string("\x7f"
                                            "ELF\x02\x01\x01",
                                            7) +
                                    std::string(60, '\0')}},
                  "",
                  1,
                  ": an ELF binary, not a log\n"},
        InputCase{"compress_data",
                  {{Tool::none, "\x1f\x9d\x90" + systemLog()}},
                  "",
                  1,
                  ": compress(1) data (.Z), which korvex-stats cannot read, not a log\n"},
        InputCase{"text_that_begins_like_nothing_known",
                  {{Tool::none, "BZh " + systemLog()}},
                  allRows,
                  0,
                  ""}),
    [](const auto& tested) { return tested.param.name; });

// Several files, one of them an archive: it is named, the others are read, exit code 1.
TEST(KorvexStatsInputFiles, AFileOfAnotherFormatIsNamedAndTheOthersRead) {
  if (toolMissing(Tool::xz)) GTEST_SKIP() << "no xz(1)";
  TempDir dir;
  const std::string first = dir.file("system.log.2.xz");
  const std::string program = dir.file("system.log.1");
  const std::string last = dir.file("system.log");
  writeFileBytes(first, made(dir, {Tool::xz, reportEntry(shortReport("First"))}));
  // The tested binary itself serves as the ELF file, placed between the two logs so that reading
  // has to go on past it.
  writeFileBytes(program, readFileBytes(statsBinary));
  writeFileBytes(last, reportEntry(shortReport("Last")));
  const RunResult run = runProgram(statsBinary, {"--csv", first, program, last}, plainEnvironment);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errorOutput, "korvex-stats: " + program + ": an ELF binary, not a log\n");
  EXPECT_EQ(run.output, csvHeaderLine + first + ",1,2,14:02:37,report,First,,,,,,,,,\n" + last +
                            ",2,2,14:02:37,report,Last,,,,,,,,,\n");
}

// Rotated logs piped in as they come out of the tools, each compression in turn.
TEST(KorvexStatsInputFiles, ReadsACompressedLogFromAPipe) {
  for (const char* tool : {"xz", "bzip2", "zstd"}) {
    // A missing tool drops only its own turn; the others still run.
    if (::access((std::string("/usr/bin/") + tool).c_str(), X_OK) != 0) continue;
    TempDir dir;
    writeFileBytes(dir.file("a.log"), systemLog());
    // Here the binary is $0 and the log $1. The shell returns the status of the pipeline's last
    // command, so the exit code checked is that of korvex-stats.
    const RunResult run = runProgram("/bin/sh",
                                     {"-c", std::string(tool) + " -c -q <\"$1\" | \"$0\" --csv -",
                                      statsBinary, dir.file("a.log")},
                                     plainEnvironment);
    EXPECT_EQ(run.exitCode, 0) << tool << ": " << run.errorOutput;
    // Standard input appears in the file column as "-", the argument it was asked for with.
    EXPECT_EQ(run.output, csvHeaderLine + named(allRows, "-")) << tool;
  }
}

// A compressed log with a cut entry, mailer lines stamped like an entry's after it and a padded
// header: the cut entry keeps its own lines, the padded header's entry is read, and the summary
// counts the damaged entry.
TEST(KorvexStatsInputFiles, ACutEntryKeepsItsOwnLinesAndIsCounted) {
  if (toolMissing(Tool::zstd)) GTEST_SKIP() << "no zstd(1)";
  TempDir dir;
  // The first entry stops after its ATI2 line. The two indented lines that follow carry times as
  // an entry's lines do, and one even reads like a disconnect reason. The second header has three
  // spaces before its line end.
  const std::string text = " \r\n" + reportHeader + "\r\n+ 14:02:37  ATI2\r\n" +
                           "  14:05:00  Disconnect: NO CARRIER\r\n" +
                           "  14:05:01  session ends\r\n" + " \r\n" + reportHeader +
                           "   \r\n+ 14:10:00  Disconnect Reason   Padded\r\n" + " \r\n";
  const std::string log = dir.file("system.log.1.zst");
  writeFileBytes(log, made(dir, {Tool::zstd, text}));
  const RunResult csv = runProgram(statsBinary, {"--csv", log}, plainEnvironment);
  EXPECT_EQ(csv.exitCode, 0) << csv.errorOutput;
  // The empty reason in the first row shows that NO CARRIER was not taken into the cut entry. The
  // second row's 7 is the line of the padded header, and its stamp comes from the line below that.
  EXPECT_EQ(csv.output, csvHeaderLine + log + ",1,2,14:02:37,report,,,,,,,,,,\n" + log +
                            ",2,7,14:10:00,report,Padded,,,,,,,,,\n");
  const RunResult summary = runProgram(statsBinary, {log}, plainEnvironment);
  EXPECT_EQ(summary.exitCode, 0) << summary.errorOutput;
  // The cut entry counts twice, among the 2 reports and as the 1 damaged; damage alone leaves the
  // exit code at 0.
  EXPECT_TRUE(summary.output.starts_with(
      "Entries          2\n  reports        2\n  not listening  0\nDamaged          1\n"))
      << summary.output;
}

}  // namespace
}  // namespace korvex::e2e
