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
#include "support/loopback_tcp.h"
#include "support/test_server.h"

namespace korvex {
namespace {

constexpr std::uint16_t kLine = 0;
constexpr Millis kGenerous{10'000};

PortTable tableWith(const std::string& device) {
  PortTable table;
  table.devices[kLine] = device;
  return table;
}

class PosixFossilTcpTest : public ::testing::Test {
 protected:
  // Opens port 0 on the listener and takes the connection as the peer.
  void connect(PosixFossil& fossil) {
    // The order works on one thread because the kernel completes a loopback connection from the
    // listen backlog before anyone accepts it.
    ASSERT_EQ(fossilCall(fossil, fossil::initialise, kLine).ax, fossil::signature);
    peer = listener.acceptWithin(kGenerous);
    ASSERT_TRUE(peer);
  }

  SignalWatch signals;
  TestServer listener;
  std::optional<TestPeer> peer;
};

class TcpAddressTest : public PosixFossilTcpTest,
                       public ::testing::WithParamInterface<std::string> {};

TEST_P(TcpAddressTest, PassesEveryByteValueBothWays) {
  Diagnostics diagnostics;
  PosixFossil fossil(signals, tableWith(listener.address("tcp", GetParam())), diagnostics);
  connect(fossil);
  const std::string bytes = everyByteValue();
  // MSG_NOSIGNAL turns a lost connection into a failed send instead of a SIGPIPE that would kill
  // the test program.
  ASSERT_EQ(send(peer->fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL), 256);
  EXPECT_EQ(fossilReceive(fossil, kLine, 256, kGenerous), bytes);
  EXPECT_EQ(fossilSend(fossil, kLine, bytes, kGenerous), 256u);
  EXPECT_EQ(peer->receive(256, kGenerous), bytes);
}

// "localhost" may name ::1 first, where nothing listens: the next address is tried.
INSTANTIATE_TEST_SUITE_P(Hosts, TcpAddressTest, ::testing::Values("127.0.0.1", "localhost"),
                         [](const ::testing::TestParamInfo<std::string>& tested) {
                           return tested.param == "localhost" ? "Localhost" : "Ipv4Loopback";
                         });

TEST_F(PosixFossilTcpTest, ARefusedConnectionLeavesAxUnchanged) {
  std::uint16_t port = 0;
  // Held in a variable to the end of the test, so the descriptor outlives the call that dials its
  // port.
  const UniqueFd notListening = support::reserveLoopbackPort(port);
  Diagnostics diagnostics;
  PosixFossil fossil(signals, tableWith("tcp:127.0.0.1:" + std::to_string(port)), diagnostics);
  Registers regs = fossilRegisters(fossil::initialise, kLine);
  const Registers before = regs;
  fossil.call(regs, {});
  EXPECT_EQ(regs, before);
}

TEST_F(PosixFossilTcpTest, StatusOfAnIdleConnectionReportsOutputEmpty) {
  Diagnostics diagnostics;
  PosixFossil fossil(signals, tableWith(listener.address("tcp")), diagnostics);
  connect(fossil);
  EXPECT_EQ(fossilCall(fossil, fossil::status, kLine).ax & kQueueStatus, kIdleQueues);
  ASSERT_EQ(send(peer->fd(), "R", 1, MSG_NOSIGNAL), 1);
  fossil.waitForInput(kLine, monotonicNow() + kGenerous);
  EXPECT_NE(fossilCall(fossil, fossil::status, kLine).ax & fossil::inputWaiting, 0);
}

enum class PeerEnd { close, reset };

class PeerGoneTest : public PosixFossilTcpTest, public ::testing::WithParamInterface<PeerEnd> {};

TEST_P(PeerGoneTest, ReadsNothingTakesEverythingAndWaitsWithoutSpinning) {
  Diagnostics diagnostics;
  PosixFossil fossil(signals, tableWith(listener.address("tcp")), diagnostics);
  connect(fossil);
  ASSERT_EQ(send(peer->fd(), "NO CARRIER\r\n", 12, MSG_NOSIGNAL), 12);
  // The text is read out before the peer goes, so the empty read below can only come from the end
  // of the connection.
  ASSERT_EQ(fossilReceive(fossil, kLine, 12, kGenerous), "NO CARRIER\r\n");
  if (GetParam() == PeerEnd::reset) {
    // Lingering switched on with a time of zero makes close send a reset rather than an orderly
    // end.
    const linger abort{1, 0};
    ASSERT_EQ(setsockopt(peer->fd(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort), 0);
  }
  peer->close();

  fossil.waitForInput(kLine, monotonicNow() + kGenerous);
  EXPECT_EQ(fossilReadOnce(fossil, kLine, 100), "");
  std::vector<std::uint8_t> segment(100, 'x');
  // The first write after the peer has gone can still be accepted by the kernel, and the failure
  // shows only on a later one. Both must report all 100 bytes taken.
  for (int attempt = 0; attempt < 2; ++attempt) {
    Registers write = fossilRegisters(fossil::writeBlock, kLine, 100);
    fossil.call(write, segment);
    EXPECT_EQ(write.ax, 100);
  }
  EXPECT_EQ(fossilCall(fossil, fossil::status, kLine).ax & kQueueStatus, kIdleQueues);

  // A wait on the dead connection has to use up its 300 ms asleep. A loop around a poll that
  // returns at once would burn about that much processor time and pass the 150 ms limit.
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
