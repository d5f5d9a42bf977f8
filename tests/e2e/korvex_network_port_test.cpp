// korvex on network ports of the test's own. A server that closes the connection while it greets
// (with ser2net's words, or none, or a reset) has refused the port, and the run takes the
// no-driver path after trying again for a while; one that is busy only for a moment is tried
// again until it takes the run, and the report is logged. A port word that names no port is the
// no-driver path before anything is connected. A telnet server that floods offers korvex refuses
// and never reads keeps korvex's memory flat: its line takes no character (error 24).

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>

#include <csignal>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

#include "support/e2e_harness.h"
#include "support/e2e_run_background.h"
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
  // Waits until `count` clients have come; false when the wait passed its bound first.
  bool waitForConnections(int count) {
    std::unique_lock lock(mutex_);
    return came_.wait_for(lock, generousTimeout, [&] { return connections_ >= count; });
  }

 private:
  void serve() {
    while (!done_) {
      std::optional<TestPeer> peer = server_.acceptWithin(Millis{100});
      if (!peer) continue;
      const int number = ++connections_;
      {
        std::lock_guard lock(mutex_);
        came_.notify_all();
      }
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
  std::mutex mutex_;
  std::condition_variable came_;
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
    [](const auto& tested) { return tested.param.name; });

TEST(KorvexRefusedPortSignalTest, EndsTheTriesAtOnce) {
  TempDir dir;
  BusyServer server("telnet", {"Port already in use\r\n"}, -1);
  BackgroundRun run(korvexBinary, {"COM1:", "x.log", "LONG"}, {{"KORVEX_COM1", server.address()}},
                    OutputMode::plain, inDirectory(dir));
  ASSERT_TRUE(server.waitForConnections(2)) << "tried again";
  run.signal(SIGTERM);
  const BackgroundResult result = run.finish();
  EXPECT_EQ(result.exitCode, 255);
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.log")));
}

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
                         [](const auto& tested) {
                           return tested.param == "tcp" ? "Raw" : "Telnet";
                         });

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
    [](const auto& tested) { return tested.param.name; });

// A telnet server that offers options and asks for others, all of which korvex refuses, over
// and over as fast as the connection takes it, and never reads. Counts what it sent.
class FloodingServer {
 public:
  FloodingServer() : thread_([this] { flood(); }) {}
  ~FloodingServer() {
    done_ = true;
    thread_.join();
  }
  FloodingServer(const FloodingServer&) = delete;
  FloodingServer& operator=(const FloodingServer&) = delete;

  std::string address() const { return server_.address("telnet"); }
  // Waits until it has sent at least `count` bytes or stopped; false when it stopped first or
  // the wait passed its bound.
  bool waitForSent(std::size_t count) {
    std::unique_lock lock(mutex_);
    return progress_.wait_for(lock, generousTimeout, [&] { return sent_ >= count || stopped_; }) &&
           sent_ >= count;
  }

 private:
  void flood() {
    std::optional<TestPeer> peer;
    while (!done_ && !peer) peer = server_.acceptWithin(Millis{100});
    // Nothing is ever read: a small buffer fills soon with what korvex answers.
    const int small = 4096;
    if (peer) setsockopt(peer->fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    // Offers of many options, so that the answers fill the buffers between the two ends soon;
    // once they are full, nothing more korvex sends can leave.
    std::string offers;
    while (offers.size() < 65536) {
      offers += bytes({255, 251, 99, 255, 253, 98});
      for (int option = 4; option < 256; ++option) {
        if (option != 44) offers += bytes({255, 251, option, 255, 253, option});
      }
    }
    // Blocking sends, as fast as korvex reads, each given up after a moment to look at done_.
    const timeval moment{0, 100'000};
    if (peer) setsockopt(peer->fd(), SOL_SOCKET, SO_SNDTIMEO, &moment, sizeof moment);
    std::size_t at = 0;  // where the offers go on: a command is never cut
    while (peer && !done_) {
      const ssize_t count =
          ::send(peer->fd(), offers.data() + at, offers.size() - at, MSG_NOSIGNAL);
      if (count < 0 && errno != EAGAIN && errno != EINTR) break;
      if (count <= 0) continue;
      at = (at + static_cast<std::size_t>(count)) % offers.size();
      std::lock_guard lock(mutex_);
      sent_ += static_cast<std::size_t>(count);
      progress_.notify_all();
    }
    std::lock_guard lock(mutex_);
    stopped_ = true;
    progress_.notify_all();
  }

  TestServer server_;
  std::atomic<bool> done_ = false;
  std::mutex mutex_;
  std::condition_variable progress_;
  std::size_t sent_ = 0;
  bool stopped_ = false;
  std::thread thread_;
};

// The largest resident set the process has had so far, in KiB, from /proc.
long peakResidentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

// Once the buffers between the two ends are full, the answers wait and the line takes nothing:
// error 24. The host's own buffers may still find room for them for a moment while the command
// waits, and then the command goes out and the run waits for the reply in vain (the
// not-listening entry). Either way nothing piles up.
TEST(KorvexTelnetFloodTest, AServerFloodingRefusedOffersKeepsTheMemoryFlat) {
  TempDir dir;
  FloodingServer server;
  // Under AddressSanitizer freed memory is held back for a while to catch its use; without that
  // quarantine the peak shows what the program keeps, as it does in a build without it.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string asanOptions =
      (sanitizer != nullptr ? std::string(sanitizer) + ":" : std::string()) +
      "quarantine_size_mb=0";
  BackgroundRun run(korvexBinary, {"COM1:", "x.log", "LONG"},
                    {{"KORVEX_COM1", server.address()}, {"ASAN_OPTIONS", asanOptions}},
                    OutputMode::plain, inDirectory(dir, Millis{60000}));
  // What korvex needs anyway, once it reads the flood; then far more than the kernel's buffers
  // between the two ends hold: what korvex read of that, it would have kept as answers to send.
  constexpr std::size_t kStart = 1u << 20;
  constexpr std::size_t kFlood = 16u << 20;
  const bool started = server.waitForSent(kStart);
  const long before = peakResidentKib(run.pid());
  const bool flooded = started && server.waitForSent(kStart + kFlood);
  const long after = peakResidentKib(run.pid());
  const BackgroundResult result = run.finish();
  ASSERT_TRUE(flooded) << "korvex stopped reading the flood early";
  ASSERT_GT(before, 0);
  EXPECT_LT(after - before, 4 * 1024)
      << "KiB more at their peak after reading " << (kFlood >> 20) << " MiB more";
  EXPECT_EQ(printable(result.output), printable(plainBanner())) << "the not-listening path";
  EXPECT_EQ(printable(maskStamps(readFileBytes(dir.file("x.log")))),
            printable(notListeningEntry()));
  if (result.exitCode == 24) {
    EXPECT_EQ(result.errorOutput, "korvex: COM1: the line has taken nothing for 5 seconds\n");
  } else {
    EXPECT_EQ(result.exitCode, 0) << "the command went out; no reply came";
  }
}

}  // namespace
}  // namespace korvex::e2e
