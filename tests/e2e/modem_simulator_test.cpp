// The modem simulator as a client sees it, and the harness that starts it and runs programs.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/e2e_run_texts.h"

namespace korvex::e2e {
namespace {

const std::string modemBinary = KORVEX_MODEM_BINARY;

// The verbal result code is six bytes with its CR LF on both sides. An echoed "AT" CR adds three,
// which is where the counts of 9 in the tests below come from.
const std::string okReply = "\r\nOK\r\n";

// Splits at CR LF pairs only, so a lone CR stays in its line, and blank lines are kept. An echo
// followed by a text, "ATI1" CR CR LF, gives the line "ATI1" CR. Text after the last pair becomes
// a final line; an empty rest adds none.
std::vector<std::string> crlfLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t end;
  while ((end = text.find("\r\n")) != std::string_view::npos) {
    lines.emplace_back(text.substr(0, end));
    text.remove_prefix(end + 2);
  }
  if (!text.empty()) lines.emplace_back(text);
  return lines;
}

// The search goes on one character after each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
std::size_t occurrences(std::string_view text, std::string_view word) {
  std::size_t count = 0;
  for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    ++count;
  }
  return count;
}

// Port 0 lets the system choose a free port, so a test must take the address from the simulator's
// device() and not from the option.
std::vector<std::string> withTransport(bool tcp, std::vector<std::string> options) {
  if (tcp) options.insert(options.end(), {"--tcp", "0"});
  return options;
}

// --- Command dialogue -------------------------------------------------------------------------

struct Exchange {
  std::string sent;
  // Everything that comes back for the sent bytes, the modem's echo included.
  std::string expected;
};

// The exchanges run in order on one connection, so a setting made by one holds for those after it.
struct DialogueCase {
  std::string name;
  std::vector<std::string> options;
  std::vector<Exchange> exchanges;
};

class DialogueTest : public testing::TestWithParam<DialogueCase> {};

// Reads just as many bytes as are expected, so a surplus byte would turn up at the front of the
// next exchange and fail that one.
TEST_P(DialogueTest, AnswersEveryCommandLineWithExactlyTheseBytes) {
  ModemSimulator modem(modemBinary, GetParam().options);
  ModemConnection line(modem.device());
  for (const auto& [sent, expected] : GetParam().exchanges) {
    line.send(sent);
    EXPECT_EQ(printable(line.readCount(expected.size())), printable(expected))
        << "answering " << printable(sent);
  }
  EXPECT_EQ(modem.stop(), 0);
}

// 303 bytes with the CR. ATH alone is answered with OK in the same case, so the ERROR comes from
// the length and not from the command, and that OK shows that the overlong line leaves nothing
// behind in the buffer.
const std::string longLine = "AT" + std::string(300, 'H') + "\r";

// A line is echoed under the settings in force while it is typed, but answered under those it
// sets. After --no-echo --numeric, AT&F comes back without an echo yet with a verbal OK, and the
// later ATZ is echoed yet answered with 0. Commands before a failing one keep their effect: ATE0X
// is an ERROR, but the next AT has no echo.
INSTANTIATE_TEST_SUITE_P(
    ModemSimulator, DialogueTest,
    testing::Values(
        DialogueCase{"EchoAndVerbalByDefault",
                     {},
                     {{"AT\r", "AT\r" + okReply}, {"ATI\r", "ATI\r\r\n1496\r\n" + okReply}}},
        DialogueCase{"EchoOffAndOn",
                     {},
                     {{"ATE0\r", "ATE0\r" + okReply},
                      {"ATI\r", "\r\n1496\r\n" + okReply},
                      {"ATE1\r", okReply},
                      {"AT\r", "AT\r" + okReply}}},
        DialogueCase{"NumericResultsEndWithCrOnly",
                     {},
                     {{"ATV0\r", "ATV0\r0\r"},
                      {"ATI\r", "ATI\r1496\r\n0\r"},
                      {"ATFOO\r", "ATFOO\r4\r"},
                      {"ATV1\r", "ATV1\r" + okReply}}},
        DialogueCase{"UnknownCommandsAreErrorsAndEarlierOnesStay",
                     {},
                     {{"ATFOO\r", "ATFOO\r\r\nERROR\r\n"},
                      {"ATI7\r", "ATI7\r\r\nERROR\r\n"},
                      {"AT&Q\r", "AT&Q\r\r\nERROR\r\n"},
                      {"ATE0X\r", "ATE0X\r\r\nERROR\r\n"},
                      {"AT\r", okReply}}},
        DialogueCase{
            "QuietSuppressesOnlyResultCodes",
            {},
            {{"ATQ1\r", "ATQ1\r"}, {"ATI\r", "ATI\r\r\n1496\r\n"}, {"ATQ0\r", "ATQ0\r" + okReply}}},
        DialogueCase{"SeveralCommandsRunInOrder",
                     {},
                     {{"ATE0V0I0\r", "ATE0V0I0\r1496\r\n0\r"},
                      {"ATV1 S7=45 S7?\r", "\r\n045\r\n" + okReply}}},
        DialogueCase{"ResetAndFactoryDefaults",
                     {},
                     {{"ATE0V0\r", "ATE0V0\r0\r"},
                      {"ATZ\r", okReply},
                      {"AT\r", "AT\r" + okReply},
                      {"ATE0V0\r", "ATE0V0\r0\r"},
                      {"AT&F\r", okReply},
                      {"AT\r", "AT\r" + okReply}}},
        DialogueCase{"StartSettingsAreWhatResetRestores",
                     {"--no-echo", "--numeric"},
                     {{"AT\r", "0\r"},
                      {"ATFOO\r", "4\r"},
                      {"AT&F\r", okReply},
                      {"AT\r", "AT\r" + okReply},
                      {"ATZ\r", "ATZ\r0\r"},
                      {"AT\r", "0\r"}}},
        DialogueCase{"LowercaseOk",
                     {"--lowercase-ok"},
                     {{"AT\r", "AT\r\r\nok\r\n"},
                      {"ATFOO\r", "ATFOO\r\r\nERROR\r\n"},
                      {"ATV0\r", "ATV0\r0\r"}}},
        DialogueCase{"NoiseOutsideCommandLinesAndLineFeedsAreIgnored",
                     {},
                     {{"\r\n+++ABBA\rxyz\nAT\r\n", "AT\r" + okReply},
                      {"\nat\r", "at\r" + okReply},
                      {"AT\nI\r", "ATI\r\r\n1496\r\n" + okReply}}},
        DialogueCase{
            "BackspaceDeletesAndIsEchoed",
            {},
            {{"ATI9\b\r", "ATI9\b\r\r\n1496\r\n" + okReply}, {"AT\b\b\r", "AT\b\b\r" + okReply}}},
        DialogueCase{"LineBeyondTheCommandBufferIsError",
                     {"--no-echo"},
                     {{longLine, "\r\nERROR\r\n"}, {"ATH\r", okReply}}}),
    [](const auto& tested) { return tested.param.name; });

// --- Information texts ------------------------------------------------------------------------

struct ReportCase {
  std::string name;
  std::vector<std::string> options;
  // The reason as the report prints it, which may differ from the option: LOSS OF CARRIER is
  // printed in the known spelling, while an unknown text such as "Line noise" is printed as given.
  std::string reason;
  bool numeric;
  // The verbal result text; with numeric set the final code is "0" CR and this is not used.
  std::string ok;
};

class LinkReportTest : public testing::TestWithParam<ReportCase> {};

// Takes the whole reply up to the hang-up, cuts off the echo in front and the result code behind,
// and checks the lines that remain.
TEST_P(LinkReportTest, CountersThenSpeedThenTheDisconnectReasonAsLastLine) {
  const ReportCase& param = GetParam();
  auto options = param.options;
  // Makes the simulator hang up after this one command, which gives readToHangUp() its end and
  // lets waitForExit() return without a stop().
  options.insert(options.end(), {"--exit-after", "1"});
  ModemSimulator modem(modemBinary, options);
  ModemConnection line(modem.device());
  line.send("ATI2\r\n");
  std::string reply = line.readToHangUp();
  ASSERT_TRUE(line.hungUp());

  std::string finalCode = param.numeric ? "0\r" : "\r\n" + param.ok + "\r\n";
  ASSERT_TRUE(reply.starts_with(param.numeric ? "ATI2\r" : "ATI2\r\r\n")) << printable(reply);
  ASSERT_TRUE(reply.ends_with("\r\n" + finalCode)) << printable(reply);
  // Skips "ATI2" CR, five bytes, and in verbal mode also the CR LF that opens the text, making
  // seven.
  std::size_t start = param.numeric ? 5 : 7;
  // The CR LF before the final code stays in the slice. It closes the last report line, so
  // lines.back() is that line and not a blank one.
  auto lines =
      crlfLines(std::string_view(reply).substr(start, reply.size() - start - finalCode.size()));
  // Blank lines are left out only for the comparison with the expected report; the checks on lines
  // below still see them.
  std::vector<std::string> shown;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(shown),
               [](const auto& text) { return !text.empty(); });
  EXPECT_EQ(shown, simulatorReportLines(param.reason));
  EXPECT_EQ(lines.back(), "Disconnect Reason   " + param.reason);
  EXPECT_EQ(occurrences(reply, "Disconnect"), 1u);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const auto& text) { return text.starts_with("Last Speed/Protocol"); }),
            1);
  // A client that looks for the result code line by line would take such a line for the end of the
  // reply and lose the rest.
  for (const auto& text : lines) {
    EXPECT_TRUE(text != "OK" && text != "ok" && text != "0" && text != "ERROR" && text != "4")
        << "a line that reads as a result code";
  }
  EXPECT_EQ(modem.waitForExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    ModemSimulator, LinkReportTest,
    testing::Values(
        ReportCase{"Default", {}, "Local Hang Up", false, "OK"},
        ReportCase{"ReasonByOption", {"--reason", "Remote Hang Up"}, "Remote Hang Up", false, "OK"},
        ReportCase{"KnownReasonInAnyCase",
                   {"--reason", "LOSS OF CARRIER"},
                   "Loss of Carrier",
                   false,
                   "OK"},
        ReportCase{"FreeReason", {"--reason", "Line noise"}, "Line noise", false, "OK"},
        ReportCase{"Numeric", {"--numeric"}, "Local Hang Up", true, "0"},
        ReportCase{"LowercaseOk", {"--lowercase-ok"}, "Local Hang Up", false, "ok"}),
    [](const auto& tested) { return tested.param.name; });

// Reads the active settings and the stored profile from one listing, after changing only the
// active ones.
TEST(ModemSimulatorTest, FirmwareLineAndProfileListingFollowTheSettings) {
  ModemSimulator modem(modemBinary);
  ModemConnection line(modem.device());
  line.send("ATI1\r");
  auto firmware = crlfLines(line.readUntil(okReply));
  // The blank line comes from two line ends in a row: the one that closes the firmware line and
  // the one that opens the result code.
  ASSERT_EQ(firmware.size(), 4u) << "the echo, the line, the blank and OK";
  EXPECT_FALSE(firmware[1].empty());
  EXPECT_EQ(firmware[3], "OK");

  // E0 acts only after this line has been echoed, hence the echo in the expected reply. The
  // listing that follows has no echo, and Q0 keeps the result code that readUntil() waits for.
  line.send("ATE0Q0\r");
  EXPECT_EQ(line.readUntil(okReply), "ATE0Q0\r" + okReply);
  line.send("AT&V\r");
  std::string listing = line.readUntil(okReply);
  ASSERT_TRUE(listing.ends_with(okReply));
  auto lines = crlfLines(listing.substr(0, listing.size() - okReply.size()));
  EXPECT_GE(lines.size(), 12u);
  // The check before it lets the test go on after a failure, so this one must stop it before
  // lines[2] is read.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_NE(lines[2].find("E0"), std::string::npos) << lines[2];
  EXPECT_EQ(lines.back().find("E0"), std::string::npos) << "the stored profile keeps E1";
  // An OK inside the listing could be taken for the result code, so the final one must be the only
  // one.
  EXPECT_EQ(occurrences(listing, "OK"), 1u);
}

// --- Delivery ---------------------------------------------------------------------------------

struct DeliveryCase {
  std::string name;
  std::vector<std::string> options;
};

class DeliveryTest : public testing::TestWithParam<DeliveryCase> {};

// "AT" CR CR LF O K CR LF: the offsets cut between CR and LF and between O and K.
TEST_P(DeliveryTest, PiecesAndPacingKeepEveryByteInOrder) {
  // The reference is the same report from a simulator without delivery options, which is gone
  // again before the tested one starts.
  std::string report;
  {
    ModemSimulator plain(modemBinary);
    ModemConnection line(plain.device());
    line.send("ATI2\r");
    report = line.readUntil(okReply);
  }
  ModemSimulator modem(modemBinary, GetParam().options);
  ModemConnection line(modem.device());
  line.send("AT\r");
  EXPECT_EQ(printable(line.readCount(9)), printable("AT\r" + okReply));
  line.send("ATI2\r");
  EXPECT_EQ(printable(line.readCount(report.size())), printable(report));
  EXPECT_EQ(modem.stop(), 0);
}

// Offsets count from the start of each reply, echo included. With 1,4,6,8 the nine bytes for AT
// leave as A, T CR CR, LF O, K CR and LF; the 40 matters only for the longer ATI2 report.
INSTANTIATE_TEST_SUITE_P(
    ModemSimulator, DeliveryTest,
    testing::Values(
        DeliveryCase{"Split", {"--split", "1,4,6,8,40", "--delay", "5"}},
        DeliveryCase{"Paced", {"--baud", "28800"}},
        DeliveryCase{"SplitAndPaced", {"--split", "3,5", "--delay", "0", "--baud", "57600"}},
        DeliveryCase{"SplitOverTcp", {"--split", "2,5,6", "--delay", "5", "--tcp", "0"}}),
    [](const auto& tested) { return tested.param.name; });

// The first piece is the three echoed bytes and the CR that opens the result code. The delay is
// far longer than the test, so the other five bytes must not be there yet, and stop() must not
// have to wait for them.
TEST(ModemSimulatorTest, LaterPiecesOfASplitReplyAreHeldBack) {
  ModemSimulator modem(modemBinary, {"--split", "4", "--delay", "600000"});
  ModemConnection line(modem.device());
  line.send("AT\r");
  EXPECT_EQ(printable(line.readCount(4)), printable("AT\r\r"));
  EXPECT_EQ(printable(line.readWaiting()), "");
  EXPECT_EQ(modem.stop(), 0) << "a signal ends the pause between pieces";
}

// The parameter is true for TCP and false for the pseudo-terminal.
class TransportTest : public testing::TestWithParam<bool> {};

// The raw string hands the escapes to the simulator undecoded. It turns \e into 1Bh and the double
// backslash into one, and sends the result ahead of even the echo.
TEST_P(TransportTest, PendingBytesComeBeforeTheReply) {
  ModemSimulator modem(
      modemBinary,
      withTransport(GetParam(), {"--pending", R"(\r\nNO CARRIER\r\n\x1a\x00\e[0m\\)"}));
  ModemConnection line(modem.device());
  line.send("AT\r");
  // An array and not a pointer, because the text holds a NUL at which a string built from a
  // pointer would end. The size less one leaves out only the closing NUL.
  constexpr char pendingBytes[] = "\r\nNO CARRIER\r\n\x1a\0\x1b[0m\\";
  std::string pending(pendingBytes, sizeof pendingBytes - 1);
  std::string expected = pending + "AT\r" + okReply;
  EXPECT_EQ(printable(line.readCount(expected.size())), printable(expected));
}

// The limit counts within each reply: the nine bytes for AT pass, then ATI2 is cut after 5 of
// echo, 2 of CR LF and the 18 of "ZyXEL U-MODEM LINK". A count over the whole connection would cut
// it after 16.
TEST_P(TransportTest, HangUpAfterNBytesOfAReply) {
  ModemSimulator modem(modemBinary, withTransport(GetParam(), {"--hangup-after", "25"}));
  {
    ModemConnection line(modem.device());
    line.send("AT\r");
    EXPECT_EQ(printable(line.readCount(9)), printable("AT\r" + okReply)) << "a shorter reply";
    line.send("ATI2\r");
    EXPECT_EQ(printable(line.readToHangUp()), printable("ATI2\r\r\nZyXEL U-MODEM LINK"));
    EXPECT_TRUE(line.hungUp());
    EXPECT_EQ(line.wasReset(), GetParam()) << "TCP resets, a pseudo-terminal hangs up";
  }
  if (!GetParam()) {
    EXPECT_EQ(modem.waitForExit(), 0) << "a pseudo-terminal cannot come back";
    return;
  }
  // Over TCP the hang-up ends only the one connection, so the same address must serve a new
  // client.
  ModemConnection next(modem.device());
  next.send("AT\r");
  EXPECT_EQ(printable(next.readCount(9)), printable("AT\r" + okReply));
}

INSTANTIATE_TEST_SUITE_P(ModemSimulator, TransportTest, testing::Bool(), [](const auto& tested) {
  return tested.param ? "Tcp" : "PseudoTerminal";
});

// Echo is off because its five bytes would be added to the 40000. As no result code ends the
// flood, the test reads up to the hang-up that --exit-after brings.
TEST(ModemSimulatorTest, FloodIsExactlyNCharactersWithoutResultCodes) {
  ModemSimulator modem(modemBinary, {"--flood", "40000", "--no-echo", "--exit-after", "1"});
  ModemConnection line(modem.device());
  line.send("ATI2\r");
  std::string flood = line.readToHangUp();
  EXPECT_TRUE(line.hungUp());
  EXPECT_EQ(flood.size(), 40000u);
  for (std::string_view code : {"OK", "ok", "ERROR", "0\r", "4\r", "NO CARRIER"}) {
    EXPECT_EQ(flood.find(code), std::string::npos) << code;
  }
}

TEST(ModemSimulatorTest, AnswerFileIsSentExactlyAfterTheEcho) {
  TempDir dir;
  // The length of 6 is given because the text starts with a NUL and would otherwise be empty. The
  // answer brings its own OK, and the test expects no second one from the simulator.
  std::string answer = std::string("\0\x1a\x1b[2J", 6) + std::string(3000, '\r') + "\xff" + okReply;
  writeFileBytes(dir.file("answer"), answer);
  ModemSimulator modem(modemBinary, {"--answer", dir.file("answer"), "--exit-after", "1"});
  ModemConnection line(modem.device());
  line.send("ATI2\r");
  EXPECT_EQ(printable(line.readToHangUp()), printable("ATI2\r" + answer));
}

TEST(ModemSimulatorTest, RecordHoldsExactlyWhatWasSent) {
  ModemSimulator modem(modemBinary);
  ModemConnection line(modem.device());
  std::string sent = "ATI2\r\n";
  // Sends all 256 byte values, NUL and control bytes included; the counter is an int because a
  // char could not reach 256.
  for (int byte = 0; byte < 256; ++byte) sent.push_back(static_cast<char>(byte));
  sent += "at\r";
  line.send(sent);
  // The record is written by another process, so the test waits until it has caught up; the
  // comparison after it also fails on surplus bytes.
  EXPECT_TRUE(modem.waitForRecorded(sent));
  EXPECT_EQ(printable(modem.recorded()), printable(sent));
}

// Unanswered command lines still count for --exit-after, so the second one ends the run. The LF
// after its CR must be in the record too.
TEST(ModemSimulatorTest, SilentRecordsButNeverAnswers) {
  ModemSimulator modem(modemBinary, {"--silent", "--exit-after", "2"});
  ModemConnection line(modem.device());
  line.send("AT\r");
  line.send("ATI2\r\n");
  EXPECT_EQ(printable(line.readToHangUp()), "");
  EXPECT_TRUE(line.hungUp());
  EXPECT_EQ(modem.waitForExit(), 0);
  EXPECT_EQ(printable(modem.recorded()), printable("AT\rATI2\r\n"));
}

// Echo switched off by the first client is on again for the second, so settings end with the
// connection, while the record runs on across both clients.
TEST(ModemSimulatorTest, TcpServesOneFreshModemPerClientUntilSigint) {
  ModemSimulator modem(modemBinary, {"--tcp", "0"});
  ASSERT_TRUE(modem.overTcp());
  EXPECT_EQ(modem.device(), "tcp:127.0.0.1:" + std::to_string(modem.tcpPort()));
  EXPECT_GT(modem.tcpPort(), 0);
  {
    ModemConnection first(modem.device());
    first.send("ATE0\r");
    EXPECT_EQ(printable(first.readCount(11)), printable("ATE0\r" + okReply));
  }
  ModemConnection second(modem.device());
  second.send("AT\r");
  EXPECT_EQ(printable(second.readCount(9)), printable("AT\r" + okReply));
  EXPECT_EQ(modem.recorded(), "ATE0\rAT\r");
  ::kill(modem.pid(), SIGINT);
  EXPECT_EQ(modem.waitForExit(), 0);
}

// The connection is closed at the end of each round, and the simulator must take that as a client
// leaving and not as its own end.
TEST(ModemSimulatorTest, PseudoTerminalSurvivesClientsComingAndGoing) {
  ModemSimulator modem(modemBinary);
  for (int call = 0; call < 3; ++call) {
    ModemConnection line(modem.device());
    line.send("AT\r");
    EXPECT_EQ(printable(line.readCount(9)), printable("AT\r" + okReply)) << "client " << call;
  }
}

// --- The harness's program runs ---------------------------------------------------------------

class PipeRunTest : public testing::TestWithParam<OutputMode> {};

// Both output modes must give the same result, with output and errors kept apart: help goes to the
// output with code 0, a bad option value to the errors with code 2.
TEST_P(PipeRunTest, CollectsOutputErrorsAndExitCode) {
  RunResult help = runProgram(modemBinary, {"--help"}, {}, GetParam());
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_FALSE(help.signalled);
  for (std::string_view option :
       {"--tcp",          "--telnet",       "--rfc2217", "--banner", "--busy",
        "--record",       "--record-raw",   "--silent",  "--split",  "--delay",
        "--flood",        "--lowercase-ok", "--pending", "--baud",   "--answer",
        "--hangup-after", "--numeric",      "--no-echo", "--reason", "--exit-after"}) {
    EXPECT_NE(help.output.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.errorOutput, "");

  RunResult wrong = runProgram(modemBinary, {"--baud", "fast"}, {}, GetParam());
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_EQ(wrong.output, "");
  EXPECT_NE(wrong.errorOutput.find("--baud"), std::string::npos) << wrong.errorOutput;
}

INSTANTIATE_TEST_SUITE_P(Harness, PipeRunTest, testing::Values(OutputMode::plain, OutputMode::file),
                         [](const auto& tested) {
                           return tested.param == OutputMode::plain ? "Pipe" : "File";
                         });

TEST(HarnessTest, TerminalRunHasAControllingTerminalThatAnswersTheCursorQuery) {
  // Opening /dev/tty succeeds only with a controlling terminal. stty works on its standard input,
  // which is no terminal here, so it is given the output instead. Raw mode lets head read a reply
  // without a line end, and -echo keeps the terminal from printing it as well. The reply, ESC
  // [7;42R, is exactly the seven bytes head waits for, and tr makes its ESC a visible E.
  const std::string script =
      "[ -t 0 ] || echo input-not-a-terminal; "
      "if : </dev/tty; then echo controlling; fi; "
      "stty size <&1; echo \"$KORVEX_PROBE $HOME\"; "
      "stty raw -echo <&1; printf '\\033[6n'; head -c 7 </dev/tty | tr '\\033' E";
  RunOptions options;
  options.cursorRow = 7;
  options.cursorColumn = 42;
  RunResult run =
      runProgram("/bin/sh", {"-c", script}, {{"KORVEX_PROBE", "probe"}, {"HOME", "/nowhere"}},
                 OutputMode::terminal, options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(printable(run.output), printable("input-not-a-terminal\r\ncontrolling\r\n25 80\r\n"
                                             "probe /nowhere\r\n\x1b[6nE[7;42R"));
  EXPECT_EQ(run.cursorQueries, 1);
}

// The time-out is meant to fail the calling test, so the macro catches that failure and checks its
// text. The result is declared outside the macro so that it can be examined afterwards.
TEST(HarnessTest, ARunBeyondItsTimeOutIsKilledAndFailsTheTest) {
  RunOptions options;
  options.timeout = Millis(200);
  RunResult run;
  EXPECT_NONFATAL_FAILURE(run = runProgram("/bin/sleep", {"60"}, {}, OutputMode::plain, options),
                          "did not end within");
  EXPECT_TRUE(run.timedOut);
  EXPECT_TRUE(run.signalled);
  EXPECT_EQ(run.signal, SIGKILL);
}

}  // namespace
}  // namespace korvex::e2e
