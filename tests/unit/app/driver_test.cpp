/*
 * Runs the whole program against fake devices and checks what a run leaves behind: exit code,
 * screen, log files, driver calls and lines on standard error. DriverTest holds one FakePlatform;
 * a test scripts the modem's answer or a failure on it, calls run with a command tail and then
 * reads the fakes. The tests follow the ways a run can end: normally, with the usage text, without
 * a driver, on the not-listening path or fatally, and also errors that strike while one of these
 * is under way.
 */
#include "app/driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/screen_checks.h"
#include "support/usage_text.h"
#include "text/run_error.h"

namespace korvex {
namespace {

using support::colourOf;
using support::FakePlatform;
using support::hundredths;
using support::screenRows;

const Colour kGrey{7, 0};
const Colour kBrown{6, 0};
const Colour kBlink{27, 0};

// Eleven rows: ten of usage text, the first of them blank, and "Have fun!" last. Row numbers in
// the tests follow from this, such as "gimme" one row below the start.
const std::vector<std::string> kUsage = [] {
  std::vector<std::string> lines = support::usageLines();
  lines.emplace_back(support::haveFunText);
  return lines;
}();

const std::string kReply =
    "ATI2\r\r\nSpeed: 14.4 kbps\r\nRetrains: 1\r\nDisconnect: remote hang-up\r\n\r\nOK\r\n";

class DriverTest : public ::testing::Test {
 protected:
  FakePlatform host;

  void SetUp() override { host.clock.setTimeOfDay(hundredths(14, 2, 37)); }
  void modemAnswers(std::string reply) {
    // The reply is captured by value because the fake calls this after modemAnswers has returned.
    host.fossil.onWrite = [this, reply](const std::string&) {
      host.fossil.arrive(host.clock.elapsed() + Millis(200), reply);
    };
  }
  int run(const std::string& tail) { return ProgramDriver(host.platform).run(tail); }
  std::vector<std::string> rows(int first, int last) {
    return screenRows(host.screen(), first, last);
  }
  std::vector<std::uint8_t> functions() { return host.fossil.functions(); }
  static std::vector<std::string> join(std::vector<std::string> a,
                                       const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

// A fresh platform for each tail keeps one run's calls and screen out of the next. Port 0 is
// released even for the tails that name COM2 and COM3, and initialise is not called at all.
TEST_F(DriverTest, HelpRequestsShowTheUsageReleasePortZeroAndExit255) {
  for (std::string tail : {"", "   ", "/h", "COM2: x.log /H", "COM3: ?"}) {
    FakePlatform fresh;
    int code = ProgramDriver(fresh.platform).run(tail);
    EXPECT_EQ(code, 255) << tail;
    EXPECT_EQ(screenRows(fresh.screen(), 1, 12), join(kUsage, {""})) << tail;
    EXPECT_EQ(colourOf(fresh.screen(), 2, "gimme"), kGrey);
    EXPECT_EQ(colourOf(fresh.screen(), 11, "Have fun!"), kBlink);
    EXPECT_EQ(fresh.screen().colour(), kGrey);
    EXPECT_EQ(fresh.screen().cursorRow(), 12);
    EXPECT_EQ(fresh.fossil.functions(),
              (std::vector<std::uint8_t>{fossil::status, fossil::deinitialise}));
    EXPECT_EQ(fresh.fossil.calls.back().in.dx, 0);
    EXPECT_TRUE(fresh.logs.opens.empty());
  }
}

// The console starts at row 7, so the blank first line of the text falls there and "gimme" on row
// 8.
TEST_F(DriverTest, TheUsageTextStartsBelowTheCommandThatAskedForIt) {
  FakePlatform fresh;
  ScreenConsole below(fresh.renderer, 7, 1);
  Platform platform{fresh.fossil,     below, fresh.clock, fresh.logs, fresh.diagnostics,
                    fresh.endRequests};
  ProgramDriver(platform).run("?");
  EXPECT_EQ(below.model().rowText(7), "");
  EXPECT_EQ(below.model().rowText(8), kUsage[1]);
}

// The echoed command gets the "+" in the log, and the closing OK appears in neither log nor
// screen. The cursor ends in column 10, right after the nine characters of "Have fun!", so no line
// feed may follow them. The last dx of 1 is COM2, counted from 0.
TEST_F(DriverTest, ARunThatGoesWellLogsEchoesAndEndsWithHaveFun) {
  modemAnswers(kReply);
  EXPECT_EQ(run("com2: sys.log long"), 0);
  EXPECT_EQ(host.fossil.received, "ATI2\r\n");
  EXPECT_EQ(host.logs.files["sys.log"],
            " \r\n----------  KORVEX, loggs ZyXEL's disconnect-reason; TELMAROVE\r\n"
            "+ 14:02:38  ATI2\r\n  14:02:38  Speed: 14.4 kbps\r\n  14:02:38  Retrains: 1\r\n"
            "  14:02:38  Disconnect: remote hang-up\r\n \r\n");
  EXPECT_EQ(rows(1, 8),
            (std::vector<std::string>{"KORVEX, loggs your ZyXEL's disconnect-reason; TELMAROVE", "",
                                      "ATI2", "Speed: 14.4 kbps", "Retrains: 1",
                                      "Disconnect: remote hang-up", "", "Have fun!"}));
  EXPECT_EQ(colourOf(host.screen(), 1, "KORVEX"), (Colour{11, 0}));
  EXPECT_EQ(colourOf(host.screen(), 3, "ATI2"), (Colour{3, 0}));
  EXPECT_EQ(colourOf(host.screen(), 6, "Disconnect"), (Colour{12, 0}));
  EXPECT_EQ(colourOf(host.screen(), 8, "Have fun!"), kBlink);
  EXPECT_EQ(host.screen().cursorRow(), 8);
  EXPECT_EQ(host.screen().cursorColumn(), 10);
  EXPECT_EQ(host.screen().colour(), kGrey);
  std::vector<std::uint8_t> calls = functions();
  EXPECT_EQ(calls.front(), fossil::initialise);
  EXPECT_EQ(calls.back(), fossil::deinitialise);
  EXPECT_EQ(host.fossil.calls.back().in.dx, 1);
}

TEST_F(DriverTest, TheGivenAtCommandIsSent) {
  modemAnswers("AT&V\r\r\nprofile\r\n\r\nOK\r\n");
  EXPECT_EQ(run("COM1: sys.log LONG at&v"), 0);
  EXPECT_EQ(host.fossil.received, "AT&V\r\n");
}

// An answer other than fossil::signature means that no driver is there. The run then has no port
// to release and opens no log.
TEST_F(DriverTest, NoDriverRingsAndWritesItsMessageAndEndsWithZero) {
  host.fossil.initialiseAnswer = 0x0400;
  EXPECT_EQ(run("COM1: sys.log"), 0);
  EXPECT_EQ(host.console.bells(), 1);
  EXPECT_EQ(rows(23, 24),
            (std::vector<std::string>{"          no fossil to be activated !!!", ""}));
  EXPECT_EQ(colourOf(host.screen(), 23, "no fossil"), kGrey);
  EXPECT_EQ(host.screen().cursorRow(), 24);
  EXPECT_EQ(host.screen().cursorColumn(), 1);
  EXPECT_EQ(functions(), (std::vector<std::uint8_t>{fossil::initialise}));
  EXPECT_TRUE(host.logs.opens.empty());
}

// A reply of nothing but OK and blank lines is empty once cleaned. Four rows come before the usage
// text, so "gimme" moves from row 2 to 6 and "Have fun!" from 11 to 15.
TEST_F(DriverTest, AnEmptyCleanedReplyShowsError254AndTheUsage) {
  modemAnswers("OK\r\n\r\nOK\r\n");
  EXPECT_EQ(run("COM1: sys.log LONG"), 254);
  std::vector<std::string> expected = {"KORVEX, loggs your ZyXEL's disconnect-reason; TELMAROVE",
                                       "", "", " Error # 254  No response from modem."};
  EXPECT_EQ(rows(1, 15), join(expected, kUsage));
  EXPECT_EQ(colourOf(host.screen(), 4, "Error"), kBrown);
  EXPECT_EQ(colourOf(host.screen(), 6, "gimme"), kBrown);
  EXPECT_EQ(colourOf(host.screen(), 15, "Have fun!"), kBlink);
  EXPECT_EQ(host.screen().colour(), kGrey);
  EXPECT_TRUE(host.logs.files.empty());
  EXPECT_EQ(functions().back(), fossil::deinitialise);
}

// No answer is scripted, so the run waits its time out on the fake clock: the entry is stamped
// 14:02:58, 21 seconds after the start set in SetUp. Eight dashes mark this entry, where a report
// has ten.
TEST_F(DriverTest, ASilentModemTakesTheNotListeningPathWithZero) {
  EXPECT_EQ(run("COM1: sys.log"), 0);
  EXPECT_EQ(host.logs.files["sys.log"],
            " \r\n--------  KORVEX, loggs ZyXEL's disconnect-reason; TELMAROVE\r\n14:02:58  \r\n");
  EXPECT_EQ(rows(1, 3), (std::vector<std::string>{
                            "KORVEX, loggs your ZyXEL's disconnect-reason; TELMAROVE", "", ""}));
  EXPECT_EQ(host.screen().colour(), kBrown);
  EXPECT_NE(functions().back(), fossil::deinitialise) << "the port is not released";
}

// The 33000 bytes waiting from the start are more than the 32767 past which the command line tests
// expect error 5 too. Unlike silence, which ends with 0, the error gives the exit code.
TEST_F(DriverTest, AnErrorDuringTheExchangeTakesTheNotListeningPathWithItsNumber) {
  host.fossil.arrive(Millis(0), std::string(33000, 'x'));
  EXPECT_EQ(run("COM1: sys.log"), 5);
  EXPECT_NE(host.logs.files["sys.log"].find("--------  KORVEX"), std::string::npos);
  EXPECT_NE(functions().back(), fossil::deinitialise);
}

// With no log named, the report fails with 52 after the modem has answered. Only the heading and a
// blank row come before the usage text, so "gimme" is on row 4, without the error line that 254
// shows.
TEST_F(DriverTest, AnErrorInTheReportTakesTheUsagePathWithItsNumber) {
  modemAnswers(kReply);
  EXPECT_EQ(run("COM1:"), 52);
  std::vector<std::string> expected = {"KORVEX, loggs your ZyXEL's disconnect-reason; TELMAROVE",
                                       ""};
  EXPECT_EQ(rows(1, 13), join(expected, kUsage));
  EXPECT_EQ(colourOf(host.screen(), 4, "gimme"), kBrown);
  EXPECT_EQ(functions().back(), fossil::deinitialise);

  // A second platform, since host has already been through a run. The log is held with writes
  // denied, so the run ends with 70 and the file keeps its old line.
  FakePlatform held;
  held.clock.setTimeOfDay(hundredths(14, 2, 37));
  held.logs.files["sys.log"] = "mailer\r\n";
  held.logs.heldByOthers["sys.log"] = Sharing::denyWrite;
  held.fossil.onWrite = [&](const std::string&) {
    held.fossil.arrive(held.clock.elapsed(), kReply);
  };
  EXPECT_EQ(ProgramDriver(held.platform).run("COM1: sys.log"), 70);
  EXPECT_EQ(held.logs.files["sys.log"], "mailer\r\n");
}

// The release fails only after "Have fun!" is on the screen, so the run ends with 57 and shows
// nothing more.
TEST_F(DriverTest, AnErrorDuringTheReleaseAfterTheNormalEndEndsWithItsNumber) {
  modemAnswers(kReply);
  host.fossil.failures[fossil::deinitialise] = {57};
  EXPECT_EQ(run("COM1: sys.log"), 57);
  EXPECT_EQ(host.screen().rowText(5), "Have fun!");
  EXPECT_EQ(host.screen().rowText(6), "");
}

// The same failure as in the test above, but met while the usage path is under way: the 57 goes to
// the screen and the exit code is 255.
TEST_F(DriverTest, AnErrorInsideAnExitPathIsTheFatalEnd) {
  host.fossil.failures[fossil::deinitialise] = {57};
  EXPECT_EQ(run("?"), 255);
  EXPECT_EQ(rows(11, 14), (std::vector<std::string>{"Have fun!", "",
                                                    " Fatal error # 57  Unprintable error", ""}));
}

// The first failed open sends the run through the not-listening path a second time; the second
// failure is fatal.
TEST_F(DriverTest, ASilentModemAndALogThatCannotBeOpenedRetryOnceThenEndFatally) {
  host.logs.openFailures["sys.log"] = {75, 75};
  EXPECT_EQ(run("COM1: sys.log"), 255);
  EXPECT_EQ(host.logs.opens.size(), 2u);
  EXPECT_EQ(rows(3, 5),
            (std::vector<std::string>{"", " Fatal error # 75  Path/File access error", ""}));
}

// Only the first open fails here, so the second pass writes the entry, and the exit code still
// carries the 70 of the first.
TEST_F(DriverTest, TheSecondPassOfTheNotListeningPathEndsWithTheFailuresNumber) {
  host.logs.files["sys.log"] = "";
  host.logs.openFailures["sys.log"] = {70};
  EXPECT_EQ(run("COM1: sys.log"), 70);
  EXPECT_EQ(host.logs.opens.size(), 2u);
  EXPECT_NE(host.logs.files["sys.log"].find("--------  KORVEX"), std::string::npos);
}

// An error has already brought the run onto this path, so a failed open gets no second try: one
// open, then 255.
TEST_F(DriverTest, AnErrorOnTheNotListeningPathEnteredByAnErrorIsTheFatalEnd) {
  host.fossil.arrive(Millis(0), std::string(33000, 'x'));
  host.logs.openFailures["sys.log"] = {75};
  EXPECT_EQ(run("COM1: sys.log"), 255);
  EXPECT_EQ(host.logs.opens.size(), 1u);
}

// The interrupt is thrown out of the write to the modem, before there is a report, so no log is
// made. Signal 15 is SIGTERM.
TEST_F(DriverTest, AnInterruptedRunEndsFatally) {
  host.fossil.onWrite = [](const std::string&) { throw RunInterrupted{15}; };
  EXPECT_EQ(run("COM1: sys.log"), 255);
  EXPECT_EQ(host.screen().rowText(4), " Fatal error: ended by SIGTERM");
  EXPECT_TRUE(host.logs.files.empty());
}

// The ends that exit 0 say why on standard error; the screen, the log and the exit code are as
// they were.
struct EndLineCase {
  std::string name;
  std::string tail;
  std::string reply;  // empty: the modem never answers
  std::vector<std::string> errorLines;
};

class DriverEndLineTest : public DriverTest, public ::testing::WithParamInterface<EndLineCase> {};

TEST_P(DriverEndLineTest, OneLineOnStandardErrorSaysWhy) {
  const EndLineCase& end = GetParam();
  host.fossil.device = "/dev/ttyS1";
  if (!end.reply.empty()) modemAnswers(end.reply);
  EXPECT_EQ(run(end.tail), 0);
  EXPECT_TRUE(host.logs.files.contains("sys.log"));
  EXPECT_EQ(host.diagnostics.lines(), end.errorLines);
}

// The result at the end of the reply decides. A last line of 4 counts as ERROR, being its numeric
// form, while an ERROR inside a reply that closes with OK brings no line.
INSTANTIATE_TEST_SUITE_P(
    Driver, DriverEndLineTest,
    ::testing::Values(EndLineCase{"Report", "COM2: sys.log long", kReply, {}},
                      EndLineCase{
                          "NoAnswer",
                          "COM2: sys.log",
                          "",
                          {"korvex: no answer from the modem on COM2 (/dev/ttyS1) within 20 s"}},
                      EndLineCase{"Error",
                                  "COM1: sys.log LONG ATXYZ",
                                  "ATXYZ\r\r\nERROR\r\n",
                                  {"korvex: the modem answered ERROR to ATXYZ"}},
                      EndLineCase{"NumericError",
                                  "COM1: sys.log LONG ATXYZ",
                                  "ATXYZ\r\r\n4\r\n",
                                  {"korvex: the modem answered ERROR to ATXYZ"}},
                      EndLineCase{"OkAfterAnErrorText",
                                  "COM1: sys.log LONG AT&V",
                                  "AT&V\r\r\nERROR\r\nRetrains: 1\r\n\r\nOK\r\n",
                                  {}}),
    [](const auto& tested) { return tested.param.name; });

// No log named: the not-listening entry fails, and fails again on its second try.
TEST_F(DriverTest, TheSameFailureMetTwiceOnTheWayOutIsOneLine) {
  EXPECT_EQ(run("COM1:"), 255);
  EXPECT_EQ(
      host.diagnostics.lines(),
      (std::vector<std::string>{"korvex: no answer from the modem on COM1 (/dev/ttyS0) within 20 s",
                                "korvex: no log file named"}));
}

// A signal that came in a step that no wait followed: each end of the run turns into the
// fatal end, and what the run had done (the log's entry) stays.
struct LateSignalCase {
  std::string name;
  std::string tail;
  bool modemAnswers;
  // fossil::signature for a driver that is there, 0 for none.
  std::uint16_t initialiseAnswer;
  bool entryLogged;
};

class DriverLateSignalTest : public DriverTest,
                             public ::testing::WithParamInterface<LateSignalCase> {};

TEST_P(DriverLateSignalTest, EndsWith255AndKeepsWhatWasLogged) {
  const LateSignalCase& end = GetParam();
  if (end.modemAnswers) modemAnswers(kReply);
  host.fossil.initialiseAnswer = end.initialiseAnswer;
  // The request stands from before the run, yet the report case still logs its entry before it
  // ends fatally.
  host.endRequests.signal = SIGTERM;
  EXPECT_EQ(run(end.tail), 255);
  EXPECT_EQ(host.logs.files.contains("sys.log"), end.entryLogged);
  // The fatal line follows whatever the run had shown, so its row differs and the whole screen is
  // searched.
  const std::vector<std::string> screen = rows(1, 25);
  EXPECT_NE(std::find(screen.begin(), screen.end(), " Fatal error: ended by SIGTERM"),
            screen.end());
  // Only the last line is compared, as a silent modem brings a line of its own before it.
  EXPECT_EQ(host.diagnostics.lines().back(), "korvex: ended by SIGTERM");
}

// The usage case names no log and the noDriver case ends before one is opened, so neither leaves
// an entry.
INSTANTIATE_TEST_SUITE_P(
    Driver, DriverLateSignalTest,
    ::testing::Values(LateSignalCase{"report", "COM1: sys.log", true, fossil::signature, true},
                      LateSignalCase{"notListening", "COM1: sys.log", false, fossil::signature,
                                     true},
                      LateSignalCase{"noDriver", "COM1: sys.log", true, 0, false},
                      LateSignalCase{"usage", "COM1:", true, fossil::signature, false}),
    [](const auto& tested) { return tested.param.name; });

// A minus sign takes the place of the leading blank, so both forms keep one character before the
// digits.
TEST(ConsoleNumberTest, NumbersHaveABlankOrSignBeforeAndABlankAfter) {
  EXPECT_EQ(consoleNumber(254), " 254 ");
  EXPECT_EQ(consoleNumber(0), " 0 ");
  EXPECT_EQ(consoleNumber(-6), "-6 ");
}

}  // namespace
}  // namespace korvex
