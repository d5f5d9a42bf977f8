// korvex through the real ser2net in front of the modem simulator's pseudo-terminal, in each of
// ser2net's three modes: the LONG log is byte for byte the one korvex writes on the
// pseudo-terminal itself, also for a reply holding 0FFh, 1Ah and NUL; a busy port is turned away
// and the run says so; a banner never reaches the log; and the line's settings are as before.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/e2e_run_line.h"
#include "support/e2e_run_modem.h"
#include "support/e2e_run_texts.h"
#include "support/ser2net_runner.h"

namespace korvex::e2e {
namespace {

using namespace std::string_literals;
using support::Accepter;
using support::nameOf;
using support::Ser2net;
using support::ser2netBinary;
using support::Ser2netPort;

const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

// A reply with every byte a telnet or a log could stumble over: 0FFh (IAC) alone and doubled,
// 1Ah (the end-of-file mark), NUL after a CR (as a network virtual terminal sends a lone CR), a
// lone CR.
const std::string binaryAnswer =
    "\r\nDisconnect Reason   \xff Local \x1a Hang Up \xff\xff\r\nCR\r\0NUL\rCR\r\n\r\nOK\r\n"s;

LogRun runKorvex(const std::string& device, const TempDir& dir, const std::string& logName) {
  return runLongReport(korvexBinary, device, dir, logName);
}

class Ser2netTest : public testing::Test {
 protected:
  void SetUp() override {
    if (ser2netBinary().empty()) {
      GTEST_SKIP() << "ser2net is not installed (Debian package ser2net): skipped";
    }
  }
};

struct LogCase {
  Accepter kind;
  bool binaryReply;
  std::string banner;
};

void PrintTo(const LogCase& param, std::ostream* out) {
  *out << nameOf(param.kind) << (param.binaryReply ? " binary reply" : " report")
       << (param.banner.empty() ? "" : " with a banner");
}

class Ser2netLogTest : public Ser2netTest, public testing::WithParamInterface<LogCase> {};

TEST_P(Ser2netLogTest, TheLongLogIsTheOneThePseudoTerminalItselfGives) {
  TempDir dir;
  std::vector<std::string> modemOptions;
  if (GetParam().binaryReply) {
    writeFileBytes(dir.file("answer"), binaryAnswer);
    modemOptions = {"--answer", dir.file("answer")};
  }
  ModemSimulator modem(modemBinary, modemOptions);
  LineSettingsWatch line(modem.device());
  const LogRun local = runKorvex(modem.device(), dir, "local.log");
  ASSERT_EQ(local.result.exitCode, 0) << local.result.errorOutput;

  Ser2net server(modem.device(), {{GetParam().kind, GetParam().banner}});
  const LogRun remote = runKorvex(server.address(0), dir, "remote.log");
  server.stop();

  EXPECT_EQ(remote.result.exitCode, 0);
  EXPECT_EQ(remote.result.errorOutput, "");
  EXPECT_EQ(printable(maskStamps(remote.log)), printable(maskStamps(local.log)));
  EXPECT_EQ(printable(modem.recorded()), printable("ATI2\r\nATI2\r\n"))
      << "the modem gets exactly the command, once for each run";
  EXPECT_EQ(describe(line.now()), describe(line.before()));
}

std::vector<LogCase> logCases() {
  std::vector<LogCase> cases;
  for (Accepter kind : {Accepter::raw, Accepter::telnet, Accepter::rfc2217}) {
    cases.push_back({kind, false, ""});
    cases.push_back({kind, true, ""});
  }
  // The banner comes in its own time after the connect, on a raw port with nothing before it
  // to wait for: it must never be taken for the start of the reply.
  for (Accepter kind : {Accepter::raw, Accepter::telnet, Accepter::rfc2217}) {
    cases.push_back({kind, false, "Welcome to the modem pool"});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Accepters, Ser2netLogTest, testing::ValuesIn(logCases()),
                         [](const auto& tested) {
                           return nameOf(tested.param.kind) +
                                  (tested.param.binaryReply ? "BinaryReply" : "Report") +
                                  (tested.param.banner.empty() ? "" : "WithABanner");
                         });

class Ser2netBusyTest : public Ser2netTest, public testing::WithParamInterface<Accepter> {};

TEST_P(Ser2netBusyTest, ASecondClientIsTurnedAwayAndTheRunSaysWhy) {
  TempDir dir;
  ModemSimulator modem(modemBinary);
  LineSettingsWatch line(modem.device());
  Ser2net server(modem.device(), {{GetParam(), ""}});
  {
    // The port's client, with its session up.
    ModemConnection first(server.rawAddress(0));
    first.send("AT\r\n");
    ASSERT_NE(first.readUntil("OK\r\n").find("OK\r\n"), std::string::npos);

    const LogRun run = runKorvex(server.address(0), dir, "x.log");
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(printable(run.result.output), printable(std::string(noDriverText) + "\n"));
    EXPECT_EQ(run.log, "") << "a busy port is no driver: no entry";
    EXPECT_EQ(run.result.errorOutput, "korvex: COM1 is " + server.address(0) +
                                          ": closed by the server: Port already in use\n");
  }
  server.stop();
  EXPECT_EQ(printable(modem.recorded()), printable("AT\r\n")) << "only the first client's";
  EXPECT_EQ(describe(line.now()), describe(line.before()));
}

INSTANTIATE_TEST_SUITE_P(Accepters, Ser2netBusyTest,
                         testing::Values(Accepter::raw, Accepter::telnet, Accepter::rfc2217),
                         [](const auto& tested) { return nameOf(tested.param); });

// A mailer starts korvex as soon as its own session on the port has hung up. Where that session
// left bytes on their way to the device, ser2net goes on closing it for a moment and turns new
// clients away ("Port already in use"): the run is tried again and logged all the same.
class Ser2netBackToBackTest : public Ser2netTest, public testing::WithParamInterface<Accepter> {};

TEST_P(Ser2netBackToBackTest, ARunRightAfterTheMailersSessionIsLogged) {
  TempDir dir;
  ModemSimulator modem(modemBinary);
  const LogRun local = runKorvex(modem.device(), dir, "local.log");
  ASSERT_EQ(local.result.exitCode, 0) << local.result.errorOutput;
  Ser2net server(modem.device(), {{GetParam(), ""}});
  {
    ModemConnection mailer(server.rawAddress(0));
    mailer.send("AT\r\n");
    ASSERT_NE(mailer.readUntil("OK\r\n").find("OK\r\n"), std::string::npos);
    mailer.send(std::string(100000, 'x'));
  }
  const LogRun remote = runKorvex(server.address(0), dir, "remote.log");
  EXPECT_EQ(remote.result.exitCode, 0);
  EXPECT_EQ(remote.result.errorOutput, "");
  EXPECT_EQ(printable(maskStamps(remote.log)), printable(maskStamps(local.log)));
}

INSTANTIATE_TEST_SUITE_P(Accepters, Ser2netBackToBackTest,
                         testing::Values(Accepter::raw, Accepter::telnet, Accepter::rfc2217),
                         [](const auto& tested) { return nameOf(tested.param); });

// A sysop restarts ser2net between two runs (a new configuration, a package upgrade): the next
// run, started as soon as ser2net answers again, is logged as the one before.
class Ser2netRestartTest : public Ser2netTest, public testing::WithParamInterface<Accepter> {};

TEST_P(Ser2netRestartTest, TheRunAfterARestartIsLoggedAsTheOneBefore) {
  TempDir dir;
  ModemSimulator modem(modemBinary);
  LineSettingsWatch line(modem.device());
  Ser2net server(modem.device(), {{GetParam(), ""}});
  const LogRun before = runKorvex(server.address(0), dir, "before.log");
  ASSERT_EQ(before.result.exitCode, 0) << before.result.errorOutput;
  server.restart();
  const LogRun after = runKorvex(server.address(0), dir, "after.log");
  server.stop();
  EXPECT_EQ(after.result.exitCode, 0);
  EXPECT_EQ(after.result.errorOutput, "");
  EXPECT_EQ(printable(maskStamps(after.log)), printable(maskStamps(before.log)));
  EXPECT_EQ(printable(modem.recorded()), printable("ATI2\r\nATI2\r\n"));
  EXPECT_EQ(describe(line.now()), describe(line.before()));
}

INSTANTIATE_TEST_SUITE_P(Accepters, Ser2netRestartTest,
                         testing::Values(Accepter::raw, Accepter::telnet, Accepter::rfc2217),
                         [](const auto& tested) { return nameOf(tested.param); });

}  // namespace
}  // namespace korvex::e2e
