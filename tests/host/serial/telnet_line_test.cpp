// The telnet line against a server played by the test on 127.0.0.1: what it asks for and
// answers, the modem's bytes handed on exactly however the stream is cut, 0FFh doubled once even
// where the socket takes only part, a server that refuses binary, the wait for the server's
// first answer, and a server that closes (busy, after a banner, in the middle of a reply).

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "host/process/posix_clock.h"
#include "host/serial/posix_fossil.h"
#include "host/serial/tcp_line.h"
#include "host/serial/telnet_line.h"
#include "host/wait.h"
#include "support/fossil_host_calls.h"
#include "support/test_server.h"
#include "telnet/telnet_codes.h"
#include "text/diagnostics.h"

namespace korvex {
namespace {

using telnet::ComPortUse;
using telnet::Side;

constexpr int iac = 255, dont = 254, doo = 253, wont = 252, will = 251, sb = 250, se = 240;
constexpr int nop = 241, ga = 249;
constexpr int binary = 0, echo = 1, suppressGoAhead = 3, status = 5, terminalType = 24;
constexpr int windowSize = 31, linemode = 34, comPort = 44;

// What korvex asks for as soon as it is connected.
const std::string requests = bytes(
    {iac, doo, binary, iac, will, binary, iac, doo, suppressGoAhead, iac, will, suppressGoAhead});
const std::string comPortRequest = bytes({iac, will, comPort});
std::string requestsFor(ComPortUse use) {
  return use == ComPortUse::request ? requests + comPortRequest : requests;
}
std::string schemeOf(ComPortUse use) {
  return use == ComPortUse::request ? "rfc2217" : "telnet";
}

// What ser2net 4.3 sends at once on its telnet and telnet(rfc2217) accepters.
const std::string ser2netGreeting =
    bytes({iac, will, suppressGoAhead, iac, doo, suppressGoAhead, iac, will, echo, iac, dont, echo,
           iac, doo, binary, iac, will, binary});
const std::string comPortOffer = bytes({iac, doo, comPort});

std::string comPortCommand(std::initializer_list<int> payload) {
  return bytes({iac, sb, comPort}) + bytes(payload) + bytes({iac, se});
}

std::span<const std::uint8_t> asBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// What the line hands on until `count` bytes have come, it has gone, or the patience ran out;
// read in blocks of at most `block` bytes.
std::string readFrom(TelnetLine& line, SignalWatch& signals, std::size_t count,
                     std::size_t block = 1024) {
  const Millis deadline = monotonicNow() + kTestPatience;
  std::string got;
  std::vector<std::uint8_t> buffer(block);
  while (got.size() < count && !line.gone() && monotonicNow() < deadline) {
    const std::size_t read = line.read(buffer);
    if (read > 0) {
      got.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(read));
    } else if (waitFor(line.fd(), Awaited::input, signals, deadline) == WaitEnd::hungUp) {
      line.hangUpSeen();
    }
  }
  return got;
}

NetworkAddress networkAddress(const TestServer& server, std::string_view scheme) {
  return std::get<NetworkAddress>(*parsePortAddress(server.address(scheme)));
}

// A telnet line connected to the test's server, the server's end of it, and a marker read so
// that everything the server sent before it has been taken and answered.
struct Connection {
  Connection(TestServer& server, ComPortUse use, std::string_view greeting) {
    HostReason why;
    std::unique_ptr<TcpLine> tcp = TcpLine::open(networkAddress(server, "tcp"), signals, why);
    if (!tcp) throw std::runtime_error("connection: " + why.text());
    peer.emplace(server.accept());
    peer->send(std::string(greeting) + "!");
    line.emplace(std::move(tcp), use);
    line->negotiate(signals, monotonicNow() + kTestPatience);
    if (readFrom(*line, signals, 1) != "!") throw std::runtime_error("connection: no marker");
  }
  // The client's end goes away; everything it ever sent.
  std::string closeAndCollect() {
    line.reset();
    return peer->receiveToClose();
  }

  SignalWatch signals;
  std::optional<TestPeer> peer;
  std::optional<TelnetLine> line;
};

struct NegotiationCase {
  std::string name;
  ComPortUse use;
  std::string greeting;
  std::string answers;  // what korvex says to the greeting
  bool binaryBothWays;
  bool comPortAgreed;
};

void PrintTo(const NegotiationCase& param, std::ostream* out) {
  *out << param.name;
}

class TelnetNegotiationTest : public testing::TestWithParam<NegotiationCase> {};

TEST_P(TelnetNegotiationTest, AsksForBinaryAndNoGoAheadsAndAnswersEveryRequestAtOnce) {
  TestServer server;
  Connection connection(server, GetParam().use, GetParam().greeting);
  const telnet::Endpoint& endpoint = connection.line->endpoint();
  for (Side side : {Side::local, Side::remote}) {
    EXPECT_EQ(endpoint.enabled(side, binary), GetParam().binaryBothWays);
    EXPECT_EQ(endpoint.enabled(side, suppressGoAhead), GetParam().binaryBothWays);
  }
  EXPECT_EQ(endpoint.enabled(Side::local, comPort), GetParam().comPortAgreed);
  EXPECT_EQ(connection.closeAndCollect(), requestsFor(GetParam().use) + GetParam().answers);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, TelnetNegotiationTest,
    testing::Values(NegotiationCase{"Ser2netTelnet", ComPortUse::acceptOffer, ser2netGreeting,
                                    bytes({iac, dont, echo}), true, false},
                    NegotiationCase{"Ser2netRfc2217", ComPortUse::request,
                                    ser2netGreeting + comPortOffer, bytes({iac, dont, echo}), true,
                                    true},
                    NegotiationCase{"TelnetAcceptsAnOfferedComPort", ComPortUse::acceptOffer,
                                    ser2netGreeting + comPortOffer,
                                    bytes({iac, dont, echo, iac, will, comPort}), true, true},
                    NegotiationCase{"Rfc2217RefusedByTheServer", ComPortUse::request,
                                    ser2netGreeting + bytes({iac, dont, comPort}),
                                    bytes({iac, dont, echo}), true, false},
                    NegotiationCase{"RefusesEveryOtherOption", ComPortUse::acceptOffer,
                                    bytes({iac, doo,  terminalType,   iac, doo,  windowSize,
                                           iac, will, echo,           iac, will, status,
                                           iac, doo,  linemode,       iac, will, binary,
                                           iac, doo,  binary,         iac, will, suppressGoAhead,
                                           iac, doo,  suppressGoAhead}),
                                    bytes({iac, wont, terminalType, iac, wont, windowSize, iac,
                                           dont, echo, iac, dont, status, iac, wont, linemode}),
                                    true, false},
                    NegotiationCase{"AServerThatRefusesBinary", ComPortUse::acceptOffer,
                                    bytes({iac, wont, binary, iac, dont, binary, iac, wont,
                                           suppressGoAhead, iac, dont, suppressGoAhead}),
                                    "", false, false}),
    [](const auto& tested) { return tested.param.name; });

// The modem's bytes: every value, 0FFh among them, and CR NUL, which in binary is two bytes.
const std::string modemBytes = everyByteValue() + "\r" + std::string(1, '\0') + "\r\nOK\r\n";

// The same bytes as the server sends them: each 0FFh doubled, with commands, notifications, a
// signature request, a subnegotiation of an option not in force and a request to refuse between
// them, every 64 bytes and at the end.
const std::string interjection = bytes({iac, nop, iac, ga}) + comPortCommand({107, 0x30}) +
                                 comPortCommand({106, 0xff, 0xff}) +
                                 bytes({iac, sb, terminalType, 1, iac, se}) + comPortCommand({0}) +
                                 bytes({iac, doo, terminalType});

std::string serverStream() {
  std::string stream;
  for (std::size_t i = 0; i < modemBytes.size(); ++i) {
    if (i % 64 == 1) stream += interjection;
    stream += modemBytes[i];
    if (static_cast<std::uint8_t>(modemBytes[i]) == iac) stream += modemBytes[i];
  }
  return stream + interjection;
}

struct CutCase {
  std::size_t piece;  // bytes the server sends at a time
  std::size_t block;  // bytes korvex reads at a time
};

class TelnetStreamTest : public testing::TestWithParam<CutCase> {};

TEST_P(TelnetStreamTest, HandsOnExactlyTheModemsBytesWhereverTheStreamIsCut) {
  TestServer server;
  Connection connection(server, ComPortUse::request, ser2netGreeting + comPortOffer);
  TelnetLine& line = *connection.line;
  const std::string stream = serverStream();
  std::string received;
  std::vector<std::uint8_t> buffer(GetParam().block);
  for (std::size_t at = 0; at < stream.size(); at += GetParam().piece) {
    connection.peer->send(std::string_view(stream).substr(at, GetParam().piece));
    waitFor(line.fd(), Awaited::input, connection.signals, monotonicNow() + kTestPatience);
    const std::size_t read = line.read(buffer);
    received.append(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(read));
  }
  received +=
      readFrom(line, connection.signals, modemBytes.size() - received.size(), GetParam().block);
  EXPECT_EQ(received, modemBytes);
  // The requests for a terminal type are refused (one refusal for those that came while the
  // last had not yet gone out); the notifications and the signature request go unanswered, and
  // nothing is said about the line.
  const std::string opening = requestsFor(ComPortUse::request) + bytes({iac, dont, echo});
  const std::string refusal = bytes({iac, wont, terminalType});
  const std::string sent = connection.closeAndCollect();
  ASSERT_TRUE(sent.starts_with(opening + refusal)) << sent.size() << " bytes";
  std::size_t refusals = 0;
  for (std::size_t at = opening.size(); at < sent.size(); at += refusal.size()) {
    EXPECT_EQ(sent.substr(at, refusal.size()), refusal);
    ++refusals;
  }
  EXPECT_LE(refusals, modemBytes.size() / 64 + 2);
}

INSTANTIATE_TEST_SUITE_P(Cuts, TelnetStreamTest,
                         testing::Values(CutCase{1, 1024}, CutCase{2, 1}, CutCase{3, 7},
                                         CutCase{7, 3}, CutCase{100000, 1024}, CutCase{100000, 1}),
                         [](const auto& tested) {
                           return "Pieces" + std::to_string(tested.param.piece) + "Reads" +
                                  std::to_string(tested.param.block);
                         });

class TelnetSendTest : public testing::TestWithParam<ComPortUse> {};

TEST_P(TelnetSendTest, Doubles0FFhAndSendsNothingElse) {
  TestServer server;
  Connection connection(server, GetParam(),
                        ser2netGreeting + (GetParam() == ComPortUse::request ? comPortOffer : ""));
  const std::string command = everyByteValue() + "AT\xff\xffI2\r\n";
  EXPECT_EQ(connection.line->write(asBytes(command)), command.size());
  std::string escaped;
  for (char byte : command) {
    escaped += byte;
    if (static_cast<std::uint8_t>(byte) == iac) escaped += byte;
  }
  EXPECT_EQ(connection.closeAndCollect(),
            requestsFor(GetParam()) + bytes({iac, dont, echo}) + escaped);
}

INSTANTIATE_TEST_SUITE_P(Ports, TelnetSendTest,
                         testing::Values(ComPortUse::acceptOffer, ComPortUse::request),
                         [](const auto& tested) { return schemeOf(tested.param); });

TEST(TelnetLineTest, KeepsWhatTheSocketDidNotTakeAndNeverEscapesItTwice) {
  TestServer server;
  Connection connection(server, ComPortUse::acceptOffer, ser2netGreeting);
  TelnetLine& line = *connection.line;
  const int small = 4096;
  ASSERT_EQ(setsockopt(line.fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  // More than both ends' buffers hold, even before the doubling.
  int held = 0;
  int buffer = 0;
  socklen_t length = sizeof buffer;
  for (auto [fd, option] : {std::pair{line.fd(), SO_SNDBUF}, {connection.peer->fd(), SO_RCVBUF}}) {
    ASSERT_EQ(getsockopt(fd, SOL_SOCKET, option, &buffer, &length), 0);
    held += buffer;
  }
  const std::string block(static_cast<std::size_t>(held), '\xff');
  const std::string after = "AT\r\n";
  EXPECT_EQ(line.write(asBytes(block)), block.size());
  EXPECT_EQ(line.write(asBytes(after)), 0u) << "taken before the block has gone out";
  EXPECT_TRUE(line.outputQueued());
  EXPECT_FALSE(line.status().outputEmpty);

  bool afterTaken = false;
  std::string received;
  const std::size_t total = requests.size() + 3 + 2 * block.size() + after.size();
  const Millis deadline = monotonicNow() + kTestPatience;
  while (received.size() < total && monotonicNow() < deadline) {
    if (!afterTaken && !line.outputQueued()) afterTaken = line.write(asBytes(after)) > 0;
    received += connection.peer->receive(1);
  }
  EXPECT_TRUE(afterTaken);
  const std::string expected =
      requests + bytes({iac, dont, echo}) + std::string(2 * block.size(), '\xff') + after;
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected)
      << "0FFh bytes: " << std::count(received.begin(), received.end(), '\xff');
}

// A server that refuses binary speaks as a network virtual terminal: a lone CR is CR NUL on the
// wire, both ways.
TEST(TelnetLineTest, AgainstAServerThatRefusesBinaryALoneCrIsCrNulOnTheWire) {
  TestServer server;
  Connection connection(server, ComPortUse::acceptOffer,
                        bytes({iac, wont, binary, iac, dont, binary}));
  const std::string command = "AT\rX\r\n";
  EXPECT_EQ(connection.line->write(asBytes(command)), command.size());
  const std::string nul(1, '\0');
  connection.peer->send("A\r" + nul + "B\r\n\xff\xff");
  EXPECT_EQ(readFrom(*connection.line, connection.signals, 6), "A\rB\r\n\xff");
  EXPECT_EQ(connection.closeAndCollect(), requests + "AT\r" + nul + "X\r\n");
}

TEST(TelnetLineTest, OpenWaitsForTheServersFirstAnswer) {
  TestServer server;
  std::string heard;
  std::thread serverSide([&] {
    TestPeer peer = server.accept();
    heard = peer.receive(requests.size());
    peer.send(bytes({iac, will, binary, iac, doo, binary, iac, will, suppressGoAhead, iac, doo,
                     suppressGoAhead}));
    peer.receiveToClose();
  });
  SignalWatch signals;
  HostReason why;
  std::unique_ptr<TelnetLine> line =
      TelnetLine::open(networkAddress(server, "telnet"), signals, why);
  ASSERT_NE(line, nullptr) << why.text();
  EXPECT_TRUE(line->endpoint().settled());
  EXPECT_TRUE(line->endpoint().enabled(Side::remote, binary));
  line.reset();
  serverSide.join();
  EXPECT_EQ(heard, requests);
}

TEST(TelnetLineTest, ASilentServerHoldsTheNegotiationOnlyUntilTheDeadline) {
  TestServer server;
  SignalWatch signals;
  HostReason why;
  TelnetLine line(TcpLine::open(networkAddress(server, "tcp"), signals, why),
                  ComPortUse::acceptOffer);
  line.negotiate(signals, monotonicNow() + Millis{50});
  EXPECT_FALSE(line.endpoint().settled());
  EXPECT_FALSE(line.gone());
}

TEST(TelnetLineTest, ASignalEndsTheNegotiationWait) {
  TestServer server;
  SignalWatch signals;
  HostReason why;
  TelnetLine line(TcpLine::open(networkAddress(server, "tcp"), signals, why), ComPortUse::request);
  std::raise(SIGTERM);
  std::optional<int> ended;
  try {
    line.negotiate(signals, monotonicNow() + kTestPatience);
  } catch (const RunInterrupted& interruption) {
    ended = interruption.signal;
  }
  EXPECT_EQ(ended, SIGTERM);
}

// A server that closes, through the FOSSIL stand-in as a run meets it: the line is gone once
// the server's last bytes have been read, and the diagnostics say why. Each server reads until
// the command has come (a socket closed with bytes unread would be reset instead).
struct CloseCase {
  std::string name;
  std::string scheme;
  std::string beforeCommand;  // what the server says after its greeting
  std::string afterCommand;   // what it says once the command has come
  bool reset;
  std::string reply;   // what the run reads after the command
  std::string reason;  // after "korvex: COM1 is ADDRESS: "
};

void PrintTo(const CloseCase& param, std::ostream* out) {
  *out << param.name;
}

class ServerCloseTest : public testing::TestWithParam<CloseCase> {};

TEST_P(ServerCloseTest, EndsTheLineAndSaysWhy) {
  const CloseCase& param = GetParam();
  TestServer server;
  const std::string address = server.address(param.scheme);
  std::thread serverSide([&] {
    TestPeer peer = server.accept();
    peer.send((param.scheme == "tcp" ? "" : ser2netGreeting) + param.beforeCommand);
    peer.receiveUntil("ATI2\r\n");
    peer.send(param.afterCommand);
    peer.close(param.reset);
  });
  SignalWatch signals;
  Diagnostics diagnostics;
  PortTable table;
  table.devices[0] = address;
  PosixFossil fossil(signals, table, diagnostics);
  ASSERT_EQ(fossilCall(fossil, fossil::initialise, 0).ax, fossil::signature);
  EXPECT_EQ(fossilSend(fossil, 0, "ATI2\r\n", kTestPatience), 6u);
  std::string reply;
  const Millis deadline = monotonicNow() + kTestPatience;
  while (!fossil.lineGone(0) && monotonicNow() < deadline) {
    fossil.waitForInput(0, deadline);
    reply += fossilReadOnce(fossil, 0, 1024);
  }
  serverSide.join();
  EXPECT_TRUE(fossil.lineGone(0));
  EXPECT_EQ(reply, param.reply);
  EXPECT_EQ(diagnostics.lines(),
            std::vector<std::string>{"korvex: COM1 is " + address + ": " + param.reason});
}

INSTANTIATE_TEST_SUITE_P(
    Servers, ServerCloseTest,
    testing::Values(CloseCase{"Busy", "telnet", "Port already in use\r\n", "", false, "",
                              "closed by the server: Port already in use"},
                    CloseCase{"BusyRfc2217", "rfc2217", comPortOffer + "Port already in use\r\n",
                              "", false, "", "closed by the server: Port already in use"},
                    CloseCase{"BusyRaw", "tcp", "", "Port already in use\r\n", false,
                              "Port already in use\r\n",
                              "closed by the server: Port already in use"},
                    CloseCase{"DeviceBusyAfterABanner", "telnet",
                              "Welcome to ser2net\r\n\r\nPort's device already in use\r\n", "",
                              false, "", "closed by the server: Port's device already in use"},
                    CloseCase{"ControlBytesDefused", "telnet",
                              "\x1b]0;owned\a\x1b[2JBusy\xff\xff \r\n", "", false, "",
                              "closed by the server: ?]0;owned??[2JBusy?"},
                    CloseCase{"WithoutAWord", "telnet", "", "", false, "", "closed by the server"},
                    CloseCase{"MidReply", "telnet", "", "ATI2\r\r\nZyXEL U-MODEM", false,
                              "ATI2\r\r\nZyXEL U-MODEM", "closed by the server: ZyXEL U-MODEM"},
                    CloseCase{"MidReplyRaw", "tcp", "", "ATI2\r\r\nZyXEL U-MODEM", false,
                              "ATI2\r\r\nZyXEL U-MODEM", "closed by the server: ZyXEL U-MODEM"},
                    CloseCase{"ResetAfterTheCommand", "telnet", "Welcome\r\n", "", true, "",
                              "closed by the server: Welcome"}),
    [](const auto& tested) { return tested.param.name; });

// ser2net turns a second client away without reading what the client sent, so its close is a
// reset; where the reset is there before korvex answers the greeting, the answer fails, and the
// words the server sent before it must still be read.
TEST(TelnetLineTest, AServerThatResetsBeforeItsGreetingIsAnsweredStillSaysWhy) {
  TestServer server;
  SignalWatch signals;
  HostReason why;
  std::unique_ptr<TcpLine> tcp = TcpLine::open(networkAddress(server, "tcp"), signals, why);
  ASSERT_TRUE(tcp) << why.text();
  {
    TestPeer peer = server.accept();
    peer.send(ser2netGreeting + comPortOffer + "Port already in use\r\n");
    peer.close(true);
  }
  pollfd reset{tcp->fd(), 0, 0};
  ASSERT_EQ(poll(&reset, 1, static_cast<int>(kTestPatience.count())), 1);
  ASSERT_NE(reset.revents & POLLHUP, 0);

  TelnetLine line(std::move(tcp), ComPortUse::request);
  line.negotiate(signals, monotonicNow() + kTestPatience);
  EXPECT_EQ(readFrom(line, signals, 1000), "Port already in use\r\n");
  EXPECT_TRUE(line.gone());
  const std::optional<HostReason> reason = line.goneReason();
  ASSERT_TRUE(reason);
  EXPECT_EQ(reason->text(), "closed by the server: Port already in use");
}

TEST(TelnetLineTest, ABannerInTheGreetingNeverReachesTheReply) {
  TestServer server;
  std::thread serverSide([&] {
    TestPeer peer = server.accept();
    peer.send(ser2netGreeting + "Welcome to ser2net\r\n");
    peer.receiveUntil("AT\r\n");
    peer.send("AT\r\r\nOK\r\n");
    peer.receiveToClose();
  });
  SignalWatch signals;
  Diagnostics diagnostics;
  PortTable table;
  table.devices[0] = server.address("telnet");
  {
    PosixFossil fossil(signals, table, diagnostics);
    ASSERT_EQ(fossilCall(fossil, fossil::initialise, 0).ax, fossil::signature);
    EXPECT_EQ(fossilSend(fossil, 0, "AT\r\n", kTestPatience), 4u);
    EXPECT_EQ(fossilReceive(fossil, 0, 9, kTestPatience), "AT\r\r\nOK\r\n");
  }
  serverSide.join();
  EXPECT_TRUE(diagnostics.lines().empty());
}

}  // namespace
}  // namespace korvex
