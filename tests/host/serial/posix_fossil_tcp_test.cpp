#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/process/posix_clock.h"
#include "host/serial/posix_fossil.h"
#include "support/fossil_host_calls.h"

namespace korvex {
namespace {

constexpr std::uint16_t kLine = 0;
constexpr Millis kGenerous{10'000};

// A socket bound to an ephemeral port on 127.0.0.1; listening unless told otherwise.
class LoopbackSocket {
 public:
  explicit LoopbackSocket(bool listening = true) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listening && listen(fd_, 4) != 0) ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error(std::string("loopback socket: ") + std::strerror(errno));
    }
    port_ = ntohs(address.sin_port);
  }
  ~LoopbackSocket() { close(fd_); }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  std::string device(const std::string& host = "127.0.0.1") const {
    return "tcp:" + host + ":" + std::to_string(port_);
  }
  // The next connection, or -1 when none came within `within`.
  int accept(Millis within) {
    pollfd watch{fd_, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(within.count())) != 1) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

std::string receiveFrom(int peer, std::size_t count, Millis within) {
  const Millis deadline = monotonicNow() + within;
  std::string received;
  while (received.size() < count) {
    const Millis left = deadline - monotonicNow();
    if (left.count() <= 0) break;
    pollfd watch{peer, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t got = recv(peer, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    received.append(buffer, static_cast<std::size_t>(got));
  }
  return received;
}

PortTable tableWith(const std::string& device) {
  PortTable table;
  table.devices[kLine] = device;
  return table;
}

class PosixFossilTcpTest : public ::testing::Test {
 protected:
  ~PosixFossilTcpTest() override {
    if (peer >= 0) close(peer);
  }
  // Opens port 0 on the listener and takes the connection as the peer.
  void connect(PosixFossil& fossil) {
    ASSERT_EQ(fossilCall(fossil, fossil::initialise, kLine).ax, fossil::signature);
    peer = listener.accept(kGenerous);
    ASSERT_GE(peer, 0);
  }

  SignalWatch signals;
  LoopbackSocket listener;
  int peer = -1;
};

class TcpAddressTest : public PosixFossilTcpTest,
                       public ::testing::WithParamInterface<std::string> {};

TEST_P(TcpAddressTest, PassesEveryByteValueBothWays) {
  Diagnostics diagnostics;
  PosixFossil fossil(signals, tableWith(listener.device(GetParam())), diagnostics);
  connect(fossil);
  const std::string bytes = everyByteValue();
  ASSERT_EQ(send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), 256);
  EXPECT_EQ(fossilReceive(fossil, kLine, 256, kGenerous), bytes);
  EXPECT_EQ(fossilSend(fossil, kLine, bytes, kGenerous), 256u);
  EXPECT_EQ(receiveFrom(peer, 256, kGenerous), bytes);
}

// "localhost" may name ::1 first, where nothing listens: the next address is tried.
INSTANTIATE_TEST_SUITE_P(Hosts, TcpAddressTest, ::testing::Values("127.0.0.1", "localhost"),
                         [](const ::testing::TestParamInfo<std::string>& tested) {
                           return tested.param == "localhost" ? "Localhost" : "Ipv4Loopback";
                         });

TEST_F(PosixFossilTcpTest, ARefusedConnectionLeavesAxUnchanged) {
  const LoopbackSocket notListening(false);
  Diagnostics diagnostics;
  PosixFossil fossil(signals, tableWith(notListening.device()), diagnostics);
  Registers regs = fossilRegisters(fossil::initialise, kLine);
  const Registers before = regs;
  fossil.call(regs, {});
  EXPECT_EQ(regs, before);
}

TEST_F(PosixFossilTcpTest, StatusOfAnIdleConnectionReportsOutputEmpty) {
  Diagnostics diagnostics;
  PosixFossil fossil(signals, tableWith(listener.device()), diagnostics);
  connect(fossil);
  EXPECT_EQ(fossilCall(fossil, fossil::status, kLine).ax & kQueueStatus, kIdleQueues);
  ASSERT_EQ(send(peer, "R", 1, MSG_NOSIGNAL), 1);
  fossil.waitForInput(kLine, monotonicNow() + kGenerous);
  EXPECT_NE(fossilCall(fossil, fossil::status, kLine).ax & fossil::inputWaiting, 0);
}

enum class PeerEnd { close, reset };

class PeerGoneTest : public PosixFossilTcpTest, public ::testing::WithParamInterface<PeerEnd> {};

TEST_P(PeerGoneTest, ReadsNothingTakesEverythingAndWaitsWithoutSpinning) {
  Diagnostics diagnostics;
  PosixFossil fossil(signals, tableWith(listener.device()), diagnostics);
  connect(fossil);
  ASSERT_EQ(send(peer, "NO CARRIER\r\n", 12, MSG_NOSIGNAL), 12);
  ASSERT_EQ(fossilReceive(fossil, kLine, 12, kGenerous), "NO CARRIER\r\n");
  if (GetParam() == PeerEnd::reset) {
    const linger abort{1, 0};
    ASSERT_EQ(setsockopt(peer, SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
  }
  close(peer);
  peer = -1;

  fossil.waitForInput(kLine, monotonicNow() + kGenerous);
  EXPECT_EQ(fossilReadOnce(fossil, kLine, 100), "");
  std::vector<std::uint8_t> segment(100, 'x');
  for (int attempt = 0; attempt < 2; ++attempt) {
    Registers write = fossilRegisters(fossil::writeBlock, kLine, 100);
    fossil.call(write, segment);
    EXPECT_EQ(write.ax, 100);
  }
  EXPECT_EQ(fossilCall(fossil, fossil::status, kLine).ax & kQueueStatus, kIdleQueues);

  const Millis cpuBefore = threadCpuTime();
  const Millis deadline = monotonicNow() + Millis{300};
  fossil.waitForInput(kLine, deadline);
  EXPECT_GE(monotonicNow(), deadline);
  // Sleeping, not polling a socket that is always ready.
  EXPECT_LT(threadCpuTime() - cpuBefore, Millis{150});
}

INSTANTIATE_TEST_SUITE_P(Ends, PeerGoneTest, ::testing::Values(PeerEnd::close, PeerEnd::reset),
                         [](const ::testing::TestParamInfo<PeerEnd>& tested) {
                           return tested.param == PeerEnd::close ? "Closed" : "Reset";
                         });

}  // namespace
}  // namespace korvex
