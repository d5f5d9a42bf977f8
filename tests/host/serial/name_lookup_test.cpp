// A host name whose name server never answers: the search is bounded by the connection's bound
// and a signal ends it at once. The test runs the stand-in in a child with a mount namespace of
// its own, in which /etc/resolv.conf names a local UDP socket that reads and never replies.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "host/serial/posix_fossil.h"
#include "host/unique_fd.h"
#include "support/child_process.h"
#include "support/fossil_host_calls.h"
#include "text/run_error.h"

namespace korvex {
namespace {

constexpr int kChildRefused = 10;
constexpr int kChildInterrupted = 11;
constexpr int kChildOpened = 12;
constexpr int kChildOtherReason = 13;
constexpr int kNoNamespace = 77;

// A loopback address of this test process's own, so that tests run side by side.
std::string ownLoopbackAddress() {
  const unsigned pid = static_cast<unsigned>(getpid());
  return "127." + std::to_string(83 + ((pid >> 16) & 0x3F)) + "." +
         std::to_string((pid >> 8) & 0xFF) + "." + std::to_string(pid & 0xFF);
}

// A name server on port 53 of that address that takes every question and answers none.
class SilentNameServer {
 public:
  SilentNameServer() : fd_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    inet_pton(AF_INET, ownLoopbackAddress().c_str(), &address.sin_addr);
    bound_ = fd_ && bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  bool bound() const { return bound_; }
  // True once a question has come.
  bool asked(int withinMs) const {
    pollfd watch{fd_.get(), POLLIN, 0};
    return poll(&watch, 1, withinMs) == 1;
  }

 private:
  UniqueFd fd_;
  bool bound_ = false;
};

// In the child: its own view of /etc/resolv.conf, then one open of the unresolvable port.
[[noreturn]] void lookUpInANamespaceOfItsOwn(const std::string& resolvConf) {
  alarm(30);
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
    _exit(kNoNamespace);
  }
  int code = kChildOtherReason;
  try {
    SignalWatch signals;
    Diagnostics diagnostics;
    PortTable table;
    table.devices[0] = "tcp:unresolvable.korvex.test:23";
    PosixFossil fossil(signals, table, diagnostics);
    if (fossilCall(fossil, fossil::initialise, 0).ax == fossil::signature) {
      code = kChildOpened;
    } else if (diagnostics.lines().size() == 1 &&
               diagnostics.lines()[0] ==
                   "korvex: COM1 is tcp:unresolvable.korvex.test:23: no answer from the name "
                   "service in time") {
      code = kChildRefused;
    }
  } catch (const RunInterrupted&) {
    code = kChildInterrupted;
  }
  _exit(code);
}

class SilentResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server.bound()) GTEST_SKIP() << "no local name server socket can be bound here";
    resolvConf = std::filesystem::temp_directory_path() /
                 ("korvex-resolv-" + std::to_string(getpid()) + ".conf");
    std::ofstream(resolvConf) << "nameserver " << ownLoopbackAddress()
                              << "\noptions timeout:30 attempts:1\n";
  }
  void TearDown() override {
    if (!resolvConf.empty()) std::filesystem::remove(resolvConf);
  }
  std::unique_ptr<support::ChildProcess> start() {
    return std::make_unique<support::ChildProcess>(
        [this]() -> int { lookUpInANamespaceOfItsOwn(resolvConf); });
  }
  // The child's alarm ends it within 30 seconds.
  static int exitCodeOf(support::ChildProcess& child) {
    std::optional<int> status = child.waitStatus(Millis(60'000));
    return status ? support::exitCodeOf(*status) : -1;
  }

  SilentNameServer server;
  std::string resolvConf;
};

TEST_F(SilentResolverTest, TheSearchEndsWithinTheBoundAsAMissingDriver) {
  const int code = exitCodeOf(*start());
  if (code == kNoNamespace) GTEST_SKIP() << "no mount namespace may be made here";
  EXPECT_TRUE(server.asked(0)) << "the name server was never asked";
  EXPECT_EQ(code, kChildRefused);
}

TEST_F(SilentResolverTest, ASignalEndsTheSearchAtOnce) {
  std::unique_ptr<support::ChildProcess> child = start();
  ASSERT_GT(child->pid(), 0);
  if (!server.asked(20'000)) {
    const int code = exitCodeOf(*child);
    if (code == kNoNamespace) GTEST_SKIP() << "no mount namespace may be made here";
    FAIL() << "the name server was never asked; the child ended with " << code;
  }
  kill(child->pid(), SIGTERM);
  EXPECT_EQ(exitCodeOf(*child), kChildInterrupted);
}

}  // namespace
}  // namespace korvex
