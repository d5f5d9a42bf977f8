// The log as the mailer shares it: a log that cannot be opened or written, one held by another
// process, one that ends in a DOS end-of-file mark, and a reply that cleans to nothing.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/e2e_run_texts.h"
#include "support/lock_holder.h"

namespace korvex::e2e {
namespace {

// Starts the korvex program in a fresh temporary directory against a simulated modem and compares
// its exit code, console text and log bytes with the expected ones. One table of cases prepares
// logs that must stay as they were, another gives a log's bytes before the run and builds the
// bytes expected after it. Two single tests hand the simulator a canned answer file instead. The
// simulator is created before each run, because the run's environment carries its device path.
const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

const std::string mailerLines = "12:00:00 BinkD session with 2:240/1 ended\r\n";
// The one report line the entry is expected to hold when the simulator runs without options.
const std::vector<std::string> shortReport{"Disconnect Reason   Local Hang Up"};

// --- Logs that cannot take the entry ----------------------------------------------------------

struct LogErrorCase {
  std::string name;
  // Prepares the directory; gives the log word of the command line, or nothing for none.
  std::function<std::vector<std::string>(const TempDir&)> logWord;
  int exitCode;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const LogErrorCase& param, std::ostream* out) {
  *out << param.name;
}

class KorvexLogErrorTest : public testing::TestWithParam<LogErrorCase> {};

TEST_P(KorvexLogErrorTest, UsageTextAfterTheBannerExitIsTheErrorAndTheLogIsAsItWas) {
  TempDir dir;
  std::vector<std::string> args{"COM1:"};
  for (auto& word : GetParam().logWord(dir)) args.push_back(word);
  // One string for each path below the directory, with "/" for a directory or ":" and the bytes
  // for a file, so a created, removed or altered file makes two snapshots differ.
  auto contentBefore = [&dir] {
    std::vector<std::string> content;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
      content.push_back(entry.path().string() +
                        (entry.is_directory() ? "/" : ":" + readFileBytes(entry.path())));
    }
    return content;
  };
  // Taken after logWord has prepared the directory, so the case's own files belong to the state
  // that must stay.
  std::vector<std::string> before = contentBefore();
  std::unique_ptr<support::LockHolder> lock;
  // The expected exit code doubles as the switch: the case that expects 70 is the one whose log
  // gets locked, and another case with 70 would be locked too. The holder is declared outside the
  // block so that it outlives the run.
  if (GetParam().exitCode == 70) {
    lock = std::make_unique<support::LockHolder>(dir.file("x.log"));
    ASSERT_TRUE(lock->held());
  }
  ModemSimulator modem(modemBinary);
  RunResult run = runProgram(korvexBinary, args, {{"KORVEX_COM1", modem.device()}},
                             OutputMode::plain, inDirectory(dir));

  EXPECT_EQ(run.exitCode, GetParam().exitCode);
  EXPECT_EQ(printable(run.output), printable(plainBanner() + plainUsage()));
  // The modem is queried even in the runs that end in a log error.
  EXPECT_EQ(printable(modem.recorded()), printable("ATI2\r\n"));
  EXPECT_EQ(contentBefore(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Korvex, KorvexLogErrorTest,
    testing::Values(
        LogErrorCase{"NoLogWord", [](const TempDir&) { return std::vector<std::string>{}; }, 52},
        LogErrorCase{
            "MissingDirectory",
            [](const TempDir& dir) { return std::vector<std::string>{dir.file("missing/x.log")}; },
            76},
        LogErrorCase{"DirectoryAsTheLog",
                     [](const TempDir& dir) {
                       // A directory takes the log's name, so the path exists but cannot be opened
                       // for writing.
                       std::filesystem::create_directory(dir.file("x.log"));
                       return std::vector<std::string>{"x.log"};
                     },
                     75},
        LogErrorCase{"HeldExclusivelyByAnotherProcess",
                     [](const TempDir& dir) {
                       writeFileBytes(dir.file("x.log"), mailerLines);
                       return std::vector<std::string>{"x.log"};
                     },
                     70},
        LogErrorCase{"DiskFull",
                     [](const TempDir&) { return std::vector<std::string>{"/dev/full"}; }, 61}),
    [](const auto& tested) { return tested.param.name; });

// --- An end-of-file mark in the log -----------------------------------------------------------

struct EndMarkCase {
  std::string name;
  std::string before;
  // The log expected after the run, given the entry with masked stamps.
  std::function<std::string(const std::string& entry)> after;
};

void PrintTo(const EndMarkCase& param, std::ostream* out) {
  *out << param.name;
}

class KorvexEndMarkTest : public testing::TestWithParam<EndMarkCase> {};

TEST_P(KorvexEndMarkTest, EntryIsWrittenFromAMarkThatEndsTheLog) {
  TempDir dir;
  writeFileBytes(dir.file("x.log"), GetParam().before);
  ModemSimulator modem(modemBinary);
  RunResult run = runProgram(korvexBinary, {"COM1:", "x.log"}, {{"KORVEX_COM1", modem.device()}},
                             OutputMode::plain, inDirectory(dir));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(printable(maskStamps(readFileBytes(dir.file("x.log")))),
            printable(GetParam().after(reportEntry(shortReport))));
}

// With "A\r\n" and the mark before it the log is 130 bytes long. The mark at offset 3 lies within
// the last 128 bytes (offsets 2 to 129), so only the text after it makes it text.
const std::string longTail(126, 'Z');

INSTANTIATE_TEST_SUITE_P(
    Korvex, KorvexEndMarkTest,
    testing::Values(
        EndMarkCase{"MarkAtTheEnd", mailerLines + "\x1a",
                    [](const std::string& entry) { return mailerLines + entry; }},
        // A 1Ah that other bytes follow is text: the entry goes after the last byte.
        EndMarkCase{"MarksWithBytesAfterThemAreText",
                    mailerLines + "\x1a"
                                  "ab\x1a"
                                  "cd",
                    [](const std::string& entry) {
                      // The literals are split because a, b, c and d are hex digits: written as
                      // one, "\x1aab" would be a single escape.
                      return mailerLines +
                             "\x1a"
                             "ab\x1a"
                             "cd" +
                             entry;
                    }},
        EndMarkCase{"MarkThatMoreTextFollowsIsText", "A\r\n\x1a" + longTail,
                    [](const std::string& entry) { return "A\r\n\x1a" + longTail + entry; }},
        EndMarkCase{"MarkBeforeTheLast128BytesIsLeft", "\x1a" + std::string(128, 'L') + "\r\n",
                    [](const std::string& entry) {
                      // The log is 131 bytes long, so its last 128 begin at offset 3 and the mark
                      // at offset 0 lies before them.
                      return "\x1a" + std::string(128, 'L') + "\r\n" + entry;
                    }}),
    [](const auto& tested) { return tested.param.name; });

// --- A reply that cleans to nothing -----------------------------------------------------------

TEST(KorvexEmptyReplyTest, ErrorLineAndUsageTextExit254AndNoLog) {
  TempDir dir;
  writeFileBytes(dir.file("answer"), "OK\r\nOK\r\n");
  // Without the echo the reply is two OK lines and nothing else.
  ModemSimulator modem(modemBinary, {"--no-echo", "--answer", dir.file("answer")});
  RunResult run = runProgram(korvexBinary, {"COM1:", "x.log"}, {{"KORVEX_COM1", modem.device()}},
                             OutputMode::plain, inDirectory(dir));
  EXPECT_EQ(run.exitCode, 254);
  EXPECT_EQ(printable(run.output),
            printable(plainBanner() + "\n Error # 254  No response from modem.\n" + plainUsage()));
  // The log must not even be created, so an empty file would fail here too.
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.log")));
}

TEST(KorvexTokenLostTest, ReportLineWithOkInsideAWordIsKeptWhole) {
  TempDir dir;
  // The "ok" inside "token" must neither end the reply nor be cut out of it. Of the two report
  // lines only the last one is expected in the entry.
  writeFileBytes(dir.file("answer"), "\r\nSpeed 14400\r\nDisconnect: token lost\r\n\r\nOK\r\n");
  ModemSimulator modem(modemBinary, {"--answer", dir.file("answer")});
  RunResult run = runProgram(korvexBinary, {"COM1:", "x.log"}, {{"KORVEX_COM1", modem.device()}},
                             OutputMode::plain, inDirectory(dir));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(printable(maskStamps(readFileBytes(dir.file("x.log")))),
            printable(reportEntry({"Disconnect: token lost"})));
}

}  // namespace
}  // namespace korvex::e2e
