// korvex on network ports of the test's own. A server that closes the connection while it greets
// (with ser2net's words, or none, or a reset) has refused the port, and the run takes the
// no-driver path after trying again for a while; one that is busy only for a moment is tried
// again until it takes the run, and the report is logged. A port word that names no port is the
// no-driver path before anything is connected.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "support/e2e_harness.h"
#include "support/e2e_run_modem.h"
#include "support/e2e_run_texts.h"
#include "support/test_server.h"

namespace korvex::e2e {
namespace {

const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

// What a telnet server offers as soon as a client is there: binary and no go-aheads.
const std::string telnetGreeting = bytes({255, 251, 3, 255, 253, 3, 255, 251, 0, 255, 253, 0});

struct Refusal {
  std::string text;  // said before the close; may be empty
  bool reset = false;
};

// Turns the first `refusals` clients away as `refusal` says (every client where it is
// negative), and answers the command of the next one with `reply`, as a modem on a free port
// would. Ends once the test is done with it.
class BusyServer {
 public:
  BusyServer(std::string scheme, Refusal refusal, int refusals, std::string reply = {})
      : scheme_(std::move(scheme)),
        refusal_(std::move(refusal)),
        refusals_(refusals),
        reply_(std::move(reply)),
        thread_([this] { serve(); }) {}
  ~BusyServer() {
    done_ = true;
    thread_.join();
  }
  BusyServer(const BusyServer&) = delete;
  BusyServer& operator=(const BusyServer&) = delete;

  std::string address() const { return server_.address(scheme_); }
  int connections() const { return connections_; }

 private:
  void serve() {
    while (!done_) {
      std::optional<TestPeer> peer = server_.acceptWithin(Millis{100});
      if (!peer) continue;
      const int number = ++connections_;
      const std::string greeting = scheme_ == "tcp" ? "" : telnetGreeting;
      if (refusals_ < 0 || number <= refusals_) {
        peer->send(greeting + refusal_.text);
        peer->close(refusal_.reset);
        continue;
      }
      peer->send(greeting);
      peer->receiveUntil("ATI2\r\n");
      peer->send(reply_);
      peer->receiveToClose();
    }
  }

  TestServer server_;
  std::string scheme_;
  Refusal refusal_;
  int refusals_;
  std::string reply_;
  std::atomic<bool> done_ = false;
  std::atomic<int> connections_ = 0;
  std::thread thread_;
};

struct RefusalCase {
  std::string name;
  std::string scheme;
  Refusal refusal;
  std::string reason;  // after "korvex: COM1 is ADDRESS: "
};

void PrintTo(const RefusalCase& param, std::ostream* out) {
  *out << param.name;
}

class KorvexRefusedPortTest : public testing::TestWithParam<RefusalCase> {};

TEST_P(KorvexRefusedPortTest, IsTheNoDriverPathAfterTryingAgain) {
  TempDir dir;
  BusyServer server(GetParam().scheme, GetParam().refusal, -1);
  const LogRun run = runLongReport(korvexBinary, server.address(), dir, "x.log");
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(printable(run.result.output), printable(std::string(noDriverText) + "\n"));
  EXPECT_EQ(run.result.errorOutput,
            "korvex: COM1 is " + server.address() + ": " + GetParam().reason + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.log"))) << "no entry, not even a file";
  EXPECT_GT(server.connections(), 1) << "tried again";
}

INSTANTIATE_TEST_SUITE_P(
    Servers, KorvexRefusedPortTest,
    testing::Values(RefusalCase{"RawWithAText",
                                "tcp",
                                {"Port already in use\r\n"},
                                "closed by the server: Port already in use"},
                    RefusalCase{"RawWithoutAText", "tcp", {}, "closed by the server"},
                    RefusalCase{"TelnetWithAText",
                                "telnet",
                                {"Port already in use\r\n"},
                                "closed by the server: Port already in use"},
                    RefusalCase{"TelnetDeviceBusyAndReset",
                                "telnet",
                                {"Port's device already in use\r\n", true},
                                "closed by the server: Port's device already in use"},
                    RefusalCase{"Rfc2217WithoutAText", "rfc2217", {}, "closed by the server"}),
    [](const auto& info) { return info.param.name; });

class KorvexMomentarilyBusyTest : public testing::TestWithParam<std::string> {};

TEST_P(KorvexMomentarilyBusyTest, IsTriedAgainAndTheReportIsLogged) {
  TempDir dir;
  ModemSimulator local(modemBinary);
  const LogRun reference = runLongReport(korvexBinary, local.device(), dir, "local.log");
  ASSERT_EQ(reference.result.exitCode, 0) << reference.result.errorOutput;

  BusyServer server(GetParam(), {"Port already in use\r\n"}, 3,
                    referenceReply(modemBinary, {}, "ATI2\r\n"));
  const LogRun run = runLongReport(korvexBinary, server.address(), dir, "x.log");
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(run.result.errorOutput, "");
  EXPECT_EQ(printable(run.result.output), printable(reference.result.output));
  EXPECT_EQ(printable(maskStamps(run.log)), printable(maskStamps(reference.log)));
  EXPECT_EQ(server.connections(), 4);
}

INSTANTIATE_TEST_SUITE_P(Servers, KorvexMomentarilyBusyTest, testing::Values("tcp", "telnet"),
                         [](const auto& info) { return info.param == "tcp" ? "Raw" : "Telnet"; });

struct PortWordCase {
  std::string name;
  std::function<std::string(int)> word;  // from the port that the test's server listens on
};

void PrintTo(const PortWordCase& param, std::ostream* out) {
  *out << param.name;
}

class KorvexPortWordTest : public testing::TestWithParam<PortWordCase> {};

TEST_P(KorvexPortWordTest, ThatNamesNoPortIsTheNoDriverPathAndConnectsNowhere) {
  TempDir dir;
  TestServer server;
  const std::string listening = server.address("tcp");
  const int port = std::stoi(listening.substr(listening.rfind(':') + 1));
  const std::string device = "tcp:127.0.0.1:" + GetParam().word(port);
  const LogRun run = runLongReport(korvexBinary, device, dir, "x.log");
  EXPECT_EQ(run.result.exitCode, 0);
  EXPECT_EQ(printable(run.result.output), printable(std::string(noDriverText) + "\n"));
  EXPECT_EQ(run.result.errorOutput, "korvex: COM1 is " + device + ": invalid port\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.log")));
  EXPECT_FALSE(server.acceptWithin(Millis{0})) << "nothing connected";
}

INSTANTIATE_TEST_SUITE_P(
    Words, KorvexPortWordTest,
    testing::Values(PortWordCase{"WrapsToTheServersPort",
                                 [](int port) { return std::to_string(port + 65536); }},
                    PortWordCase{"Signed", [](int port) { return "+" + std::to_string(port); }},
                    PortWordCase{"Zero", [](int) { return std::string("0"); }},
                    PortWordCase{"Empty", [](int) { return std::string(); }},
                    PortWordCase{"UnknownService",
                                 [](int) { return std::string("nosuchservice"); }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace korvex::e2e
