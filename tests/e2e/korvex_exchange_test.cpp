// A whole run against the modem simulator on a pseudo-terminal and over TCP: what the modem is
// sent, what the log gets and what the screen shows, for replies that come whole, in pieces,
// after characters already waiting, or never in a form that ends the collection.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/e2e_run_line.h"
#include "support/e2e_run_modem.h"
#include "support/e2e_run_texts.h"

namespace korvex::e2e {
namespace {

const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

std::vector<std::string> overTcp(bool tcp, std::vector<std::string> options = {}) {
  if (tcp) options.insert(options.end(), {"--tcp", "0"});
  return options;
}

std::string maskedLog(const TempDir& dir) {
  return printable(maskStamps(readFileBytes(dir.file("x.log"))));
}

std::string normalScreen(const std::vector<std::string>& lines) {
  return plainBanner() + plainLines(lines) + "\nHave fun!\n";
}

// --- Replies that come whole ------------------------------------------------------------------

struct ExchangeCase {
  std::string name;
  bool tcp;
  std::vector<std::string> args;
  std::string sent;
  bool longMode;
  // Expected report lines; empty: those of the simulator's own reply to `sent`.
  std::vector<std::string> lines;
  // What standard error says: only a reply whose final code is ERROR is worth a line.
  std::string errorOutput = "";
};

void PrintTo(const ExchangeCase& param, std::ostream* out) {
  *out << param.name;
}

class KorvexExchangeTest : public testing::TestWithParam<ExchangeCase> {};

TEST_P(KorvexExchangeTest, ModemGetsTheCommandLogGetsTheEntryScreenShowsTheReport) {
  const ExchangeCase& param = GetParam();
  std::vector<std::string> lines = param.lines;
  if (lines.empty()) {
    lines =
        reportLinesOf(referenceReply(modemBinary, overTcp(param.tcp), param.sent), param.longMode);
  }
  TempDir dir;
  ModemSimulator modem(modemBinary, overTcp(param.tcp));
  RunResult run = runProgram(korvexBinary, param.args, {{"KORVEX_COM1", modem.device()}},
                             OutputMode::plain, inDirectory(dir));

  EXPECT_EQ(run.exitCode, 0);
  EXPECT_TRUE(modem.waitForRecorded(param.sent));
  EXPECT_EQ(printable(modem.recorded()), printable(param.sent));
  EXPECT_EQ(maskedLog(dir), printable(reportEntry(lines)));
  EXPECT_EQ(printable(run.output), printable(normalScreen(lines)));
  EXPECT_EQ(run.errorOutput, param.errorOutput);
}

const std::vector<std::string> shortReport{"Disconnect Reason   Local Hang Up"};

INSTANTIATE_TEST_SUITE_P(
    Korvex, KorvexExchangeTest,
    testing::Values(
        ExchangeCase{
            "ShortOnAPseudoTerminal", false, {"COM1:", "x.log"}, "ATI2\r\n", false, shortReport},
        ExchangeCase{
            "LongOnAPseudoTerminal", false, {"COM1:", "x.log", "LONG"}, "ATI2\r\n", true, {}},
        ExchangeCase{
            "CommandGiven", false, {"COM1:", "x.log", "LONG", "AT&V"}, "AT&V\r\n", true, {}},
        ExchangeCase{
            "TypedInLowerCase", false, {"com1:", "x.log", "long", "at&v"}, "AT&V\r\n", true, {}},
        ExchangeCase{"ErrorReply",
                     false,
                     {"COM1:", "x.log", "LONG", "ATFOO"},
                     "ATFOO\r\n",
                     true,
                     {"ATFOO", "ERROR"},
                     "korvex: the modem answered ERROR to ATFOO\n"},
        ExchangeCase{"ShortOverTcp", true, {"COM1:", "x.log"}, "ATI2\r\n", false, shortReport},
        ExchangeCase{"LongOverTcp", true, {"COM1:", "x.log", "LONG"}, "ATI2\r\n", true, {}},
        ExchangeCase{
            "CommandGivenOverTcp", true, {"COM1:", "x.log", "LONG", "AT&V"}, "AT&V\r\n", true, {}}),
    [](const auto& tested) { return tested.param.name; });

// --- Replies in pieces, and characters waiting before the command ------------------------------

class KorvexTransportTest : public testing::TestWithParam<bool> {};

TEST_P(KorvexTransportTest, PiecesCutInsideLineEndsAndInsideOkMakeTheSameEntry) {
  std::string reply = referenceReply(modemBinary, overTcp(GetParam()), "ATI2\r\n");
  ASSERT_TRUE(reply.starts_with("ATI2\r\r\n") && reply.ends_with("\r\n\r\nOK\r\n"))
      << printable(reply);
  // Within the echo's CR CR LF, between the CR and LF before OK, between O and K, and between
  // the last CR and LF; the pause lets the later pieces come while the reply is collected.
  const std::size_t end = reply.size();
  std::string cuts = "5,6," + std::to_string(end - 5) + "," + std::to_string(end - 3) + "," +
                     std::to_string(end - 1);
  TempDir dir;
  ModemSimulator modem(modemBinary, overTcp(GetParam(), {"--split", cuts, "--delay", "700"}));
  RunResult run =
      runProgram(korvexBinary, {"COM1:", "x.log", "LONG"}, {{"KORVEX_COM1", modem.device()}},
                 OutputMode::plain, inDirectory(dir));

  std::vector<std::string> lines = reportLinesOf(reply, true);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(maskedLog(dir), printable(reportEntry(lines)));
  EXPECT_EQ(printable(run.output), printable(normalScreen(lines)));
}

TEST_P(KorvexTransportTest, CharactersWaitingBeforeTheCommandAreNoPartOfTheReport) {
  std::string reply = referenceReply(modemBinary, overTcp(GetParam()), "ATI2\r\n");
  TempDir dir;
  ModemSimulator modem(modemBinary, overTcp(GetParam(), {"--pending", R"(\r\nNO CARRIER\r\n)"}));
  RunResult run =
      runProgram(korvexBinary, {"COM1:", "x.log", "LONG"}, {{"KORVEX_COM1", modem.device()}},
                 OutputMode::plain, inDirectory(dir));

  // Over TCP the simulator sends them as its greeting, once it has taken the connection.
  std::vector<std::string> lines = reportLinesOf(reply, true);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(maskedLog(dir), printable(reportEntry(lines)));
  EXPECT_EQ(printable(run.output), printable(normalScreen(lines)));
}

INSTANTIATE_TEST_SUITE_P(Korvex, KorvexTransportTest, testing::Bool(), [](const auto& tested) {
  return tested.param ? "Tcp" : "PseudoTerminal";
});

// --- Replies that never end the collection ----------------------------------------------------

TEST(KorvexReplyLimitTest, ReplyPastTheLimitWithoutAFinalCodeIsTheNotListeningEntryAndExit5) {
  TempDir dir;
  ModemSimulator modem(modemBinary, {"--flood", "40000"});
  RunResult run =
      runProgram(korvexBinary, {"COM1:", "x.log", "LONG"}, {{"KORVEX_COM1", modem.device()}},
                 OutputMode::plain, inDirectory(dir));
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(maskedLog(dir), printable(notListeningEntry()));
  EXPECT_EQ(printable(run.output), printable(plainBanner()));
}

struct TimeOutCase {
  std::string name;
  std::vector<std::string> options;
};

void PrintTo(const TimeOutCase& param, std::ostream* out) {
  *out << param.name;
}

class KorvexTimeOutTest : public testing::TestWithParam<TimeOutCase> {};

// Each case waits out the 20 seconds of the reply time-out.
TEST_P(KorvexTimeOutTest, NotListeningEntryAfterTheTimeOutExit0AndTheLineAsItWas) {
  TempDir dir;
  ModemSimulator modem(modemBinary, GetParam().options);
  LineSettingsWatch line(modem.device());
  RunOptions options = inDirectory(dir);
  options.timeout = Millis(60000);
  RunResult run = runProgram(korvexBinary, {"COM1:", "x.log"}, {{"KORVEX_COM1", modem.device()}},
                             OutputMode::plain, options);

  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(printable(modem.recorded()), printable("ATI2\r\n"));
  EXPECT_EQ(maskedLog(dir), printable(notListeningEntry()));
  EXPECT_EQ(printable(run.output), printable(plainBanner()));
  EXPECT_EQ(run.errorOutput,
            "korvex: no answer from the modem on COM1 (" + modem.device() + ") within 20 s\n");
  EXPECT_EQ(describe(line.now()), describe(line.before()));
}

INSTANTIATE_TEST_SUITE_P(Korvex, KorvexTimeOutTest,
                         testing::Values(TimeOutCase{"SilentModem", {"--silent"}},
                                         TimeOutCase{"NumericCodeEndedByCrAlone", {"--numeric"}},
                                         TimeOutCase{"LowerCaseOk", {"--lowercase-ok"}}),
                         [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace korvex::e2e
