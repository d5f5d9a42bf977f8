/*
 * Drives Telnet endpoints without a connection: the bytes one end returns from start, escape or
 * receive are handed as strings to a receive call, and the reply, data and subnegotiations that
 * come back are compared. The negotiation tests pin the opening requests and the client's answers
 * to prepared server bytes, then let a client and a server talk until both fall silent. Two data
 * tests use the same conversation to reach the agreed state. An endpoint remembers what it has
 * requested, so start has to come before receive wherever the replies matter.
 */
#include "telnet/telnet_endpoint.h"

#include <gtest/gtest.h>

#include <string>

#include "support/printable_bytes.h"
#include "telnet/telnet_escape.h"
#include "telnet/telnet_roles.h"

namespace korvex::telnet {
namespace {

using namespace std::string_literals;

// Takes numbers rather than a literal, so a zero byte does not end the string.
std::string bytesOf(std::initializer_list<Byte> bytes) {
  std::string text;
  for (Byte byte : bytes) text.push_back(static_cast<char>(byte));
  return text;
}

std::string will(Byte option) {
  return negotiationBytes(Verb::willOption, option);
}
std::string wont(Byte option) {
  return negotiationBytes(Verb::wontOption, option);
}
std::string doo(Byte option) {
  return negotiationBytes(Verb::doOption, option);
}
std::string dont(Byte option) {
  return negotiationBytes(Verb::dontOption, option);
}

// Neither option is among the client's opening requests; the cases below expect DO for either to
// be met with WONT.
constexpr Byte terminalType = 24;
constexpr Byte windowSize = 31;

// Each opening is compared as one string, so the order of the requests counts too. The COM port
// request, where there is one, comes last: WILL from the client, DO from the server.
TEST(TelnetRolesTest, EachEndOpensWithItsRequests) {
  EXPECT_EQ(printable(Endpoint(clientPolicy(ComPortUse::acceptOffer)).start()),
            printable(doo(binaryOption) + will(binaryOption) + doo(suppressGoAheadOption) +
                      will(suppressGoAheadOption)));
  EXPECT_EQ(printable(Endpoint(clientPolicy(ComPortUse::request)).start()),
            printable(doo(binaryOption) + will(binaryOption) + doo(suppressGoAheadOption) +
                      will(suppressGoAheadOption) + will(comPortOption)));
  EXPECT_EQ(printable(Endpoint(serverPolicy(false)).start()),
            printable(will(suppressGoAheadOption) + doo(suppressGoAheadOption) + will(echoOption) +
                      doo(binaryOption)));
  EXPECT_EQ(printable(Endpoint(serverPolicy(true)).start()),
            printable(will(suppressGoAheadOption) + doo(suppressGoAheadOption) + will(echoOption) +
                      doo(binaryOption) + doo(comPortOption)));
}

struct AnswerCase {
  std::string name;
  ComPortUse comPort;
  std::string received;
  std::string reply;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// contents, so it has to stay in the struct's namespace.
void PrintTo(const AnswerCase& test, std::ostream* out) {
  *out << test.name;
}

class ClientAnswerTest : public testing::TestWithParam<AnswerCase> {};

// After its own requests went out: what the client answers to one line of the server's.
TEST_P(ClientAnswerTest, AnswersEachRequestOnceAndNeverAnAnswer) {
  Endpoint client(clientPolicy(GetParam().comPort));
  // The output is discarded, but the call marks binary and suppress-go-ahead as requested. Without
  // it the server's WILL binary would count as a new request and draw a DO.
  client.start();
  Received received = client.receive(GetParam().received);
  EXPECT_EQ(printable(received.reply), printable(GetParam().reply));
  EXPECT_EQ(received.data, "");
}

// The replies depend on the state left by earlier commands. WONT binary settles the client's own
// DO as refused, so a WILL after it is a new request and gets DO. WILL suppress-go-ahead merely
// confirms the client's DO; the first WONT then turns the option off and is acknowledged, while
// the second finds it off and gets nothing. A refused echo stays off, so two WILLs draw two DONTs.
INSTANTIATE_TEST_SUITE_P(
    Telnet, ClientAnswerTest,
    testing::Values(AnswerCase{"RefusesEcho", ComPortUse::acceptOffer,
                               will(echoOption) + doo(echoOption),
                               dont(echoOption) + wont(echoOption)},
                    AnswerCase{"RefusesTerminalTypeAndWindowSize", ComPortUse::acceptOffer,
                               doo(terminalType) + doo(windowSize) + will(200),
                               wont(terminalType) + wont(windowSize) + dont(200)},
                    AnswerCase{"RefusesAgainWhenAskedAgain", ComPortUse::acceptOffer,
                               will(echoOption) + will(echoOption),
                               dont(echoOption) + dont(echoOption)},
                    AnswerCase{"TheAnswersToItsOwnRequestsGetNoAnswer", ComPortUse::acceptOffer,
                               will(binaryOption) + doo(binaryOption) +
                                   will(suppressGoAheadOption) + doo(suppressGoAheadOption),
                               ""},
                    AnswerCase{"ARefusalOfItsRequestGetsNoAnswer", ComPortUse::acceptOffer,
                               wont(binaryOption) + dont(binaryOption), ""},
                    AnswerCase{"ARepeatedAgreementChangesNothing", ComPortUse::acceptOffer,
                               will(binaryOption) + will(binaryOption), ""},
                    AnswerCase{"ARequestAfterARefusalIsAnsweredAnew", ComPortUse::acceptOffer,
                               wont(binaryOption) + will(binaryOption), doo(binaryOption)},
                    AnswerCase{"SwitchingOffWhatIsOnIsAcknowledged", ComPortUse::acceptOffer,
                               will(suppressGoAheadOption) + wont(suppressGoAheadOption) +
                                   wont(suppressGoAheadOption),
                               dont(suppressGoAheadOption)},
                    AnswerCase{"SwitchingOffWhatIsOffChangesNothing", ComPortUse::acceptOffer,
                               wont(echoOption) + dont(terminalType), ""},
                    AnswerCase{"AcceptsTheComPortOptionOfferedOnATelnetPort",
                               ComPortUse::acceptOffer, doo(comPortOption) + will(comPortOption),
                               will(comPortOption) + doo(comPortOption)},
                    AnswerCase{"TheComPortOptionItAskedForNeedsNoAnswer", ComPortUse::request,
                               doo(comPortOption), ""}),
    [](const auto& tested) { return tested.param.name; });

// Carries each end's output to the other until neither has more to say; the number of rounds.
int converse(Endpoint& client, Endpoint& server, std::string& clientSent) {
  // Both openings are made before either end reads, so the requests cross on the way.
  std::string toServer = client.start();
  std::string toClient = server.start();
  clientSent = toServer;
  int rounds = 0;
  while (!toServer.empty() || !toClient.empty()) {
    ++rounds;
    Received atServer = server.receive(toServer);
    Received atClient = client.receive(toClient);
    EXPECT_EQ(atServer.data, "");
    EXPECT_EQ(atClient.data, "");
    toServer = atClient.reply;
    toClient = atServer.reply;
    clientSent += toServer;
    // Two ends that answered each other's answers would never fall silent. The cap stops such a
    // loop at 11 rounds, well over the limit of 2 that PairingTest accepts.
    if (rounds > 10) break;
  }
  return rounds;
}

struct PairingCase {
  std::string name;
  ComPortUse clientComPort;
  bool serverComPort;
  bool comPortAgreed;
};

void PrintTo(const PairingCase& test, std::ostream* out) {
  *out << test.name;
}

class PairingTest : public testing::TestWithParam<PairingCase> {};

// With a plain server, round one delivers the two openings: the server answers DO binary with
// WILL, and the client answers WILL echo with DONT. Round two delivers those replies, which draw
// no answer, so converse returns 2.
TEST_P(PairingTest, ClientAndServerAgreeInTwoRoundsWithoutLooping) {
  Endpoint client(clientPolicy(GetParam().clientComPort));
  Endpoint server(serverPolicy(GetParam().serverComPort));
  std::string clientSent;
  EXPECT_LE(converse(client, server, clientSent), 2);
  EXPECT_TRUE(client.settled());
  EXPECT_TRUE(server.settled());
  for (Side side : {Side::local, Side::remote}) {
    EXPECT_TRUE(client.enabled(side, binaryOption));
    EXPECT_TRUE(client.enabled(side, suppressGoAheadOption));
    EXPECT_FALSE(client.enabled(side, echoOption));
  }
  EXPECT_FALSE(server.enabled(Side::local, echoOption)) << "the client refused the echo";
  // The COM port option is agreed in one direction, client WILL and server DO, so the same
  // agreement is local at the client and remote at the server.
  EXPECT_EQ(client.enabled(Side::local, comPortOption), GetParam().comPortAgreed);
  EXPECT_EQ(server.enabled(Side::remote, comPortOption), GetParam().comPortAgreed);
  EXPECT_EQ(clientSent.find(bytesOf({iac, sb})), std::string::npos)
      << "the client never sends a COM port command";
}

INSTANTIATE_TEST_SUITE_P(
    Telnet, PairingTest,
    testing::Values(PairingCase{"PlainTelnet", ComPortUse::acceptOffer, false, false},
                    PairingCase{"ServerOffersComPort", ComPortUse::acceptOffer, true, true},
                    PairingCase{"ClientAsksForComPort", ComPortUse::request, true, true},
                    PairingCase{"ServerWithoutComPortRefusesIt", ComPortUse::request, false,
                                false}),
    [](const auto& tested) { return tested.param.name; });

TEST(TelnetDataTest, EveryByteValuePassesBothWaysBeforeAndAfterBinaryIsAgreed) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  // Adds CR sequences the ascending run lacks: CR CR LF, CR before a real NUL, and a CR with
  // nothing after it.
  all += "\r\r\n\r\0\r"s;
  Endpoint client(clientPolicy(ComPortUse::request));
  Endpoint server(serverPolicy(true));
  // The first pass runs before any negotiation, when a lone CR travels as CR NUL; the second runs
  // once converse has agreed binary both ways.
  for (bool agreed : {false, true}) {
    if (agreed) {
      std::string ignored;
      converse(client, server, ignored);
    }
    EXPECT_EQ(printable(server.receive(client.escape(all)).data), printable(all));
    EXPECT_EQ(printable(client.receive(server.escape(all)).data), printable(all));
  }
  EXPECT_EQ(server.escape("\r\xff"), "\r\xff\xff") << "binary: a lone CR stays alone";
}

TEST(TelnetDataTest, NotificationsAndCommandsNeverReachTheData) {
  Endpoint client(clientPolicy(ComPortUse::acceptOffer));
  Endpoint server(serverPolicy(true));
  std::string ignored;
  converse(client, server, ignored);
  std::string lineState = bytesOf({comport::notifyLineState + comport::serverOffset, 0x60});
  std::string modemState = bytesOf({comport::notifyModemState + comport::serverOffset, 0x30});
  std::string wire = server.escape("ATI2\r") + subnegotiationBytes(comPortOption, lineState) +
                     bytesOf({iac, nop, iac, ga}) + server.escape("\r\nOK\r\n") +
                     subnegotiationBytes(comPortOption, modemState);
  // In binary, ATI2 and its CR take 5 bytes and the IAC SB option header 3, so a cut at 9 falls
  // after the first payload byte. The client has to carry the half-read subnegotiation into the
  // next call.
  Received first = client.receive(wire.substr(0, 9));
  Received second = client.receive(wire.substr(9));
  EXPECT_EQ(printable(first.data + second.data), printable("ATI2\r\r\nOK\r\n"));
  EXPECT_EQ(first.reply + second.reply, "");
  ASSERT_EQ(first.subnegotiations.size() + second.subnegotiations.size(), 2u);
  EXPECT_EQ(second.subnegotiations.back().payload, modemState);
}

TEST(TelnetDataTest, SubnegotiationsOfOptionsNotInForceAreNotHandedOn) {
  Endpoint client(clientPolicy(ComPortUse::acceptOffer));
  client.start();
  // No server has answered, so neither option is agreed. Both frames are swallowed, and the x
  // shows that data resumes right after them.
  Received received = client.receive(subnegotiationBytes(comPortOption, "\x6b\x30") +
                                     subnegotiationBytes(terminalType, "\x01") + "x");
  EXPECT_TRUE(received.subnegotiations.empty());
  EXPECT_EQ(received.data, "x");
}

}  // namespace
}  // namespace korvex::telnet
