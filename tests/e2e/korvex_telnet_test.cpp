// korvex on the modem simulator's telnet port, with and without the COM port control option: the
// LONG log is the one the simulator's pseudo-terminal gives for the same modem, also where the
// reply holds 0FFh and comes in pieces with notifications between them, or follows a banner; a
// busy port is the no-driver path, and a connection dropped in the middle of the reply ends the
// run at once; both say why.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/e2e_run_modem.h"
#include "support/e2e_run_texts.h"

namespace korvex::e2e {
namespace {

using namespace std::string_literals;

const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

LogRun runKorvex(const std::string& device, const TempDir& dir, const std::string& logName) {
  return runLongReport(korvexBinary, device, dir, logName);
}

std::vector<std::string> joined(std::vector<std::string> first,
                                const std::vector<std::string>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

struct TelnetLogCase {
  std::string name;
  std::vector<std::string> port;   // --telnet or --rfc2217, and what only a TCP port has
  std::vector<std::string> modem;  // the modem's own options, the same on the pseudo-terminal
  bool binaryAnswer;
};

void PrintTo(const TelnetLogCase& param, std::ostream* out) {
  *out << param.name;
}

class KorvexTelnetLogTest : public testing::TestWithParam<TelnetLogCase> {};

TEST_P(KorvexTelnetLogTest, TheLongLogIsThePseudoTerminalsOne) {
  TempDir dir;
  std::vector<std::string> modemOptions = GetParam().modem;
  if (GetParam().binaryAnswer) {
    writeFileBytes(dir.file("answer"),
                   "\r\nA\xff\xff"
                   "B\x1a\r\0C\rD\xff\r\n\r\nOK\r\n"s);
    modemOptions = joined(modemOptions, {"--answer", dir.file("answer")});
  }
  ModemSimulator local(modemBinary, modemOptions);
  const LogRun reference = runKorvex(local.device(), dir, "local.log");
  ASSERT_EQ(reference.result.exitCode, 0) << reference.result.errorOutput;

  ModemSimulator modem(modemBinary, joined(GetParam().port, modemOptions));
  const LogRun run = runKorvex(modem.device(), dir, "telnet.log");
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(run.result.errorOutput, "");
  EXPECT_EQ(printable(maskStamps(run.log)), printable(maskStamps(reference.log)));
  EXPECT_EQ(printable(modem.recorded()), printable("ATI2\r\n"));
}

INSTANTIATE_TEST_SUITE_P(
    Ports, KorvexTelnetLogTest,
    testing::Values(TelnetLogCase{"Telnet", {"--telnet"}, {}, false},
                    TelnetLogCase{"Rfc2217", {"--rfc2217"}, {}, false},
                    TelnetLogCase{"TelnetBinaryAnswer", {"--telnet"}, {}, true},
                    TelnetLogCase{"Rfc2217BinaryAnswerInPieces",
                                  {"--rfc2217"},
                                  {"--split", "1,2,3,4,5,6,9,10,11,13", "--delay", "5"},
                                  true},
                    TelnetLogCase{"Rfc2217ReportInPieces",
                                  {"--rfc2217"},
                                  {"--split", "7,8,40,41,300", "--delay", "5"},
                                  false},
                    TelnetLogCase{
                        "TelnetWithABanner", {"--telnet", "--banner", "Welcome\\r\\n"}, {}, false},
                    TelnetLogCase{"TelnetWithANoEchoModem", {"--telnet"}, {"--no-echo"}, false}),
    [](const auto& tested) { return tested.param.name; });

TEST(KorvexTelnetTest, ABusyPortIsTheNoDriverPathAndTheReasonNamesIt) {
  TempDir dir;
  ModemSimulator modem(modemBinary, {"--telnet", "--busy", "Port already in use\\r\\n"});
  const LogRun run = runKorvex(modem.device(), dir, "x.log");
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(printable(run.result.output), printable(std::string(noDriverText) + "\n"));
  EXPECT_EQ(run.log, "");
  EXPECT_EQ(run.result.errorOutput,
            "korvex: COM1 is " + modem.device() + ": closed by the server: Port already in use\n");
}

TEST(KorvexTelnetTest, AConnectionDroppedInTheReplyEndsTheRunAtOnce) {
  TempDir dir;
  ModemSimulator modem(modemBinary, {"--rfc2217", "--hangup-after", "20"});
  const LogRun run = runKorvex(modem.device(), dir, "x.log");
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(printable(maskStamps(run.log)), printable(notListeningEntry()));
  EXPECT_THAT(run.result.errorOutput,
              testing::StartsWith("korvex: COM1 is " + modem.device() + ": closed by the server"));
}

}  // namespace
}  // namespace korvex::e2e
