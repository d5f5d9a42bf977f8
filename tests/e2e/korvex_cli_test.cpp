// The command line as a mailer's batch file meets it: the usage text for a help request, the
// version, a device named on the command line, and the no-driver path for a port that cannot be
// opened with its reason on standard error, on a file and on a terminal.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/e2e_run_texts.h"
#include "support/loopback_tcp.h"

namespace korvex::e2e {
namespace {

const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

// A terminal run with the cursor at row 5, column 1, after its opening: the scrolling region of
// rows 1 to 24 and the cursor put back.
const std::string terminalStart = "\x1b[1;24r\x1b[5;1H";
const std::string greyOnBlack = "\x1b[0;37;40m";
const std::string blinkingLightCyan = "\x1b[0;96;40;5m";

// The position must agree with the "5;1H" in terminalStart, which puts the cursor back there.
RunOptions fromRowFiveIn(const TempDir& dir) {
  RunOptions options = inDirectory(dir);
  options.cursorRow = 5;
  options.cursorColumn = 1;
  return options;
}

// Any entry counts, so a log under an unexpected name fails a test just as x.log would.
bool directoryIsEmpty(const TempDir& dir) {
  return std::filesystem::is_empty(dir.path());
}

// A port on 127.0.0.1 that refuses connections: bound, never listening, held while it lives.
class ClosedTcpPort {
 public:
  ClosedTcpPort() : fd_(support::reserveLoopbackPort(port_)) {}

  std::string device() const { return "tcp:127.0.0.1:" + std::to_string(port_); }

 private:
  // Must stay ahead of fd_: members are initialised in the order of their declaration, and after
  // fd_ this 0 would overwrite the port number that the reservation stored.
  std::uint16_t port_ = 0;
  UniqueFd fd_;
};

// --- Help requests ----------------------------------------------------------------------------

struct HelpCase {
  // Becomes part of the test's name, so it must be unique in its suite and hold only letters,
  // digits and underscores.
  std::string name;
  std::vector<std::string> args;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages
// instead of the bytes of the struct.
void PrintTo(const HelpCase& param, std::ostream* out) {
  *out << param.name;
}

class KorvexHelpRequestTest : public testing::TestWithParam<HelpCase> {};

// COM1 is a working simulator here, so a run started by mistake would have a modem to talk to and
// would leave its traces in the record.
TEST_P(KorvexHelpRequestTest, UsageTextInAFileIsPlainAndTouchesNeitherLogNorModem) {
  TempDir dir;
  ModemSimulator modem(modemBinary);
  RunResult run = runProgram(korvexBinary, GetParam().args, {{"KORVEX_COM1", modem.device()}},
                             OutputMode::file, fromRowFiveIn(dir));
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(printable(run.output), printable(plainUsage()));
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.errorOutput, "");
  EXPECT_TRUE(directoryIsEmpty(dir)) << "no log was created";

  // Whatever korvex had sent would reach the modem before this.
  ModemConnection line(modem.device());
  line.send("AT\r");
  EXPECT_TRUE(modem.waitForRecorded("AT\r"));
  // Tests for equality, not for a find: bytes from korvex would stand in front of the marker and
  // make the record longer.
  EXPECT_EQ(printable(modem.recorded()), printable("AT\r"));
}

// COM1 names a missing device, yet the exit code is 255 and not the 0 of the no-driver path: the
// help request takes precedence over the port.
TEST_P(KorvexHelpRequestTest, UsageTextOnATerminalStartsAtTheCursorAndBlinksItsLastLine) {
  TempDir dir;
  RunResult run = runProgram(korvexBinary, GetParam().args, {{"KORVEX_COM1", "/nonexistent"}},
                             OutputMode::terminal, fromRowFiveIn(dir));
  EXPECT_EQ(run.exitCode, 255);
  EXPECT_EQ(run.cursorQueries, 1);
  std::string usage = asTerminalLines(plainUsage());
  std::string haveFun = "Have fun!\r\n";
  // The usage begins with CR LF and ends with the "Have fun!" line. The leading pair goes out
  // before the grey colour, so the middle part starts at offset 2, and its length leaves out those
  // 2 characters and the 11 of the last line, which follows in its own colour.
  std::string expected = terminalStart + "\r\n" + greyOnBlack +
                         usage.substr(2, usage.size() - 2 - haveFun.size()) + blinkingLightCyan +
                         haveFun + terminalEnd;
  EXPECT_EQ(printable(terminalText(run.output)), printable(expected));
  EXPECT_TRUE(directoryIsEmpty(dir));
}

// The last three cases have the help word or question mark behind a device and a log name, where
// it still counts, even within a modem command such as ATS0?. Upper and lower case are both
// covered.
INSTANTIATE_TEST_SUITE_P(
    Korvex, KorvexHelpRequestTest,
    testing::Values(HelpCase{"EmptyTail", {}}, HelpCase{"BlanksOnly", {"", "  "}},
                    HelpCase{"DoubleDashHelp", {"--help"}}, HelpCase{"DashH", {"-h"}},
                    HelpCase{"SlashQuestionMark", {"/?"}}, HelpCase{"DashQuestionMark", {"-?"}},
                    HelpCase{"SlashHelpUpperCase", {"/HELP"}},
                    HelpCase{"HelpWordAfterADevice", {"/dev/ttyS0", "x.log", "--HELP"}},
                    HelpCase{"UpperSlashHAfterTheCommand",
                             {"COM1:", "x.log", "LONG", "ATI2", "/H"}},
                    HelpCase{"QuestionMarkInTheCommand", {"COM1:", "x.log", "LONG", "ATS0?"}}),
    [](const auto& tested) { return tested.param.name; });

// --- No driver --------------------------------------------------------------------------------

class KorvexNoDriverTest : public testing::TestWithParam<bool> {
 protected:
  // The parameter picks how the open fails: true for a TCP port that refuses, false for a path
  // that does not exist. closedPort_ is reserved in either case but named only in the first.
  std::string device() const { return GetParam() ? closedPort_.device() : "/nonexistent"; }
  // Follows the form of HostReason::text(), the subject "COM1 is ..." and the system's words for
  // its error, behind the prefix that Diagnostics::note() adds.
  std::string reasonLine() const {
    return "korvex: COM1 is " + device() + ": " +
           (GetParam() ? "Connection refused" : "No such file or directory") + "\n";
  }

 private:
  ClosedTcpPort closedPort_;
};

// On a file the message comes without bell, colour or cursor position. The exit code is 0 although
// nothing was dialled or logged, so a batch file can learn of the failure only from the text.
TEST_P(KorvexNoDriverTest, PlainMessageAloneAndNoLog) {
  TempDir dir;
  RunResult run = runProgram(korvexBinary, {"COM1:", "x.log", "LONG"}, {{"KORVEX_COM1", device()}},
                             OutputMode::file, fromRowFiveIn(dir));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(printable(run.output), printable(std::string(noDriverText) + "\n"));
  EXPECT_EQ(run.errorOutput, reasonLine());
  EXPECT_TRUE(directoryIsEmpty(dir)) << "x.log must not be created";
}

TEST_P(KorvexNoDriverTest, BellThenTheMessageFromRow24Column11OnATerminal) {
  TempDir dir;
  RunResult run = runProgram(korvexBinary, {"COM1:", "x.log"}, {{"KORVEX_COM1", device()}},
                             OutputMode::terminal, fromRowFiveIn(dir));
  EXPECT_EQ(run.exitCode, 0);
  // Standard error is the same terminal: the reason comes once the screen has been given back.
  std::string reason = reasonLine();
  // On the terminal the line ends in CR LF, so the reason gives up its own LF here and gets the
  // pair instead.
  std::string expected = regionKeepingCursor + "\a\x1b[24;11H" + greyOnBlack +
                         std::string(noDriverText) + "\r\n" + terminalEnd +
                         reason.substr(0, reason.size() - 1) + "\r\n";
  EXPECT_EQ(printable(terminalText(run.output)), printable(expected));
  EXPECT_TRUE(directoryIsEmpty(dir));
}

INSTANTIATE_TEST_SUITE_P(Korvex, KorvexNoDriverTest, testing::Bool(), [](const auto& tested) {
  return tested.param ? "TcpPortRefusing" : "MissingDevice";
});

// --- Tails that are runs ------------------------------------------------------------------------

struct RunCase {
  std::string name;
  std::vector<std::string> args;  // "LINE" stands for the modem's device
  std::string log;                // the log the run writes, below the test's directory
  // When true, COM1 is set to a missing device, so a run that used it would take the no-driver
  // path and leave no report in the log.
  bool deviceOnTheCommandLine;
};

void PrintTo(const RunCase& param, std::ostream* out) {
  *out << param.name;
}

class KorvexRunTailTest : public testing::TestWithParam<RunCase> {};

// Takes the arguments as a run, not as a help request, and proves it from both ends: the command
// reached the modem and the report reached the named log.
TEST_P(KorvexRunTailTest, AsksTheModemAndLogsToThePathAsTyped) {
  TempDir dir;
  ModemSimulator modem(modemBinary);
  std::vector<std::string> args;
  for (const std::string& arg : GetParam().args) {
    // The simulator's device is known only once it has started, after the parameter list was
    // built, hence the placeholder.
    args.push_back(arg == "LINE" ? modem.device() : arg);
  }
  // The directories are made beforehand, so the test asks korvex for the file alone. For "x.log"
  // the parent is the test's directory, which already exists, and the call does nothing.
  std::filesystem::create_directories(
      std::filesystem::path(dir.file(GetParam().log)).parent_path());
  // With the device on the command line, the port table's COM1 is never looked at.
  const std::string com1 = GetParam().deviceOnTheCommandLine ? "/nonexistent" : modem.device();
  RunResult run = runProgram(korvexBinary, args, {{"KORVEX_COM1", com1}}, OutputMode::plain,
                             fromRowFiveIn(dir));
  EXPECT_EQ(run.exitCode, 0) << printable(run.output);
  EXPECT_EQ(run.errorOutput, "");
  // None of the cases names a modem command, so ATI2 is what korvex sends on its own, with LONG
  // and without it.
  EXPECT_TRUE(modem.waitForRecorded("ATI2\r\n"));
  EXPECT_NE(readFileBytes(dir.file(GetParam().log)).find("Disconnect"), std::string::npos)
      << "the report was logged to " << GetParam().log;
}

// "srv/ftn/Hub/x.log" and "home/h/x.log" hold /H and /h inside a path, where they ask for no help,
// unlike the separate word "/H" among the help cases.
INSTANTIATE_TEST_SUITE_P(
    Korvex, KorvexRunTailTest,
    testing::Values(
        RunCase{"HomePathWithSlashH",
                {"COM1:", "home/fido/system.log", "LONG"},
                "home/fido/system.log",
                false},
        RunCase{
            "HubPathWithUpperSlashH", {"COM1:", "srv/ftn/Hub/x.log"}, "srv/ftn/Hub/x.log", false},
        RunCase{"DevicePathFirst", {"LINE", "x.log", "LONG"}, "x.log", true},
        RunCase{"DevicePathFirstWithAHomeLog", {"LINE", "home/h/x.log"}, "home/h/x.log", true}),
    [](const auto& tested) { return tested.param.name; });

// Does for a network address what the DevicePathFirst cases do for a path: COM1 leads nowhere, so
// a report in the log shows that the first word was the device used.
TEST(KorvexTcpDeviceWordTest, ATcpAddressFirstIsTheDeviceOfTheRun) {
  TempDir dir;
  ModemSimulator modem(modemBinary, {"--tcp", "0"});
  RunResult run =
      runProgram(korvexBinary, {modem.device(), "x.log", "LONG"}, {{"KORVEX_COM1", "/nonexistent"}},
                 OutputMode::plain, fromRowFiveIn(dir));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(modem.waitForRecorded("ATI2\r\n"));
  EXPECT_NE(readFileBytes(dir.file("x.log")).find("Disconnect"), std::string::npos);
}

// --- The version ---------------------------------------------------------------------------------

class KorvexVersionWordTest : public testing::TestWithParam<std::string> {};

// Uses a terminal, where a run would set up the screen. The exact output, one line without a
// scrolling region or colour, and the absence of a cursor query show that the screen was left
// alone.
TEST_P(KorvexVersionWordTest, AloneItPrintsTheVersionAndTouchesNothing) {
  TempDir dir;
  ModemSimulator modem(modemBinary);
  RunResult run = runProgram(korvexBinary, {GetParam()}, {{"KORVEX_COM1", modem.device()}},
                             OutputMode::terminal, fromRowFiveIn(dir));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.cursorQueries, 0) << "the terminal was asked";
  // KORVEX_VERSION has to be a string literal, since it is joined to its neighbours at compile
  // time.
  EXPECT_EQ(run.output, "korvex " KORVEX_VERSION "\r\n");
  EXPECT_TRUE(directoryIsEmpty(dir));
  ModemConnection line(modem.device());
  line.send("AT\r");
  EXPECT_TRUE(modem.waitForRecorded("AT\r"));
  EXPECT_EQ(printable(modem.recorded()), printable("AT\r"));
}

INSTANTIATE_TEST_SUITE_P(Korvex, KorvexVersionWordTest, testing::Values("--version", "-V"),
                         [](const auto& tested) {
                           // The words themselves cannot name the cases, because a test name may
                           // not contain dashes.
                           return tested.param == "-V" ? "Short" : "Long";
                         });

// Here "--version" stands in the place of the port. Both outcomes exit with 0, so only the
// no-driver message tells this run from a version request.
TEST(KorvexVersionTest, WithOtherWordsItIsNoVersionRequest) {
  TempDir dir;
  RunResult run =
      runProgram(korvexBinary, {"--version", "x.log"}, {{"KORVEX_COM1", "/nonexistent"}},
                 OutputMode::plain, fromRowFiveIn(dir));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(printable(run.output), printable(std::string(noDriverText) + "\n"));
}

// --- Standard error ----------------------------------------------------------------------------

TEST(KorvexStandardErrorTest, AMissingLogNameIsSaidOnce) {
  TempDir dir;
  ModemSimulator modem(modemBinary, {"--silent"});
  // The 60 s leave room for the 20 s that korvex waits for an answer before it goes on to the log.
  RunOptions options = inDirectory(dir, Millis(60000));
  // Waits out the reply time-out: the log is named only when the entry is written.
  RunResult run = runProgram(korvexBinary, {"COM1"}, {{"KORVEX_COM1", modem.device()}},
                             OutputMode::plain, options);
  EXPECT_EQ(run.exitCode, 255);
  // Two failures make two lines, in the order in which they were met: first the silent modem, then
  // the entry that has no file to go to. The comparison is exact, so a repeated line about the log
  // would fail it.
  EXPECT_EQ(run.errorOutput, "korvex: no answer from the modem on COM1 (" + modem.device() +
                                 ") within 20 s\nkorvex: no log file named\n");
}

// The shell closes descriptors 3 to 9 and sets the limit to 4, which leaves only number 3 free; a
// pipe needs two, so its creation fails with EMFILE. korvexBinary arrives as $0, and exec replaces
// the shell with it, so the exit code is that of korvex itself.
TEST(KorvexStandardErrorTest, WithoutDescriptorsForItsOwnNeedsTheFatalEndStillShowsItsLine) {
#ifdef __SANITIZE_ADDRESS__
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own to check the program";
#endif
  TempDir dir;
  // Only standard input, output and error open, and room for one descriptor more.
  const std::string script =
      "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n 4 && exec \"$0\" COM1: x.log";
  RunResult run =
      runProgram("/bin/sh", {"-c", script, korvexBinary}, {{"KORVEX_COM1", "/nonexistent"}},
                 OutputMode::plain, inDirectory(dir));
  // COM1 names a missing device, which alone would end with 0; 255 shows that the failed pipe
  // decided the end.
  EXPECT_EQ(run.exitCode, 255);
  // The same reason appears twice, after "Fatal error:" on standard output and after the program's
  // prefix on standard error.
  EXPECT_EQ(run.output, "\n Fatal error: the signal pipe: Too many open files\n");
  EXPECT_EQ(run.errorOutput, "korvex: the signal pipe: Too many open files\n");
}

}  // namespace
}  // namespace korvex::e2e
