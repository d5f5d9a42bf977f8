/*
 * Checks the server end of a telnet connection that carries a modem's bytes, and the com port
 * requests that a client can send over it. TelnetServerSide gives its greeting, then turns
 * incoming bytes into modem data and a reply, and escapes outgoing data according to what has been
 * negotiated so far. ComPortServer is tested on its own with bare payloads, without the telnet
 * framing. Both keep state between calls, so the order of the calls is part of what is tested.
 */
#include "modem/telnet_server_side.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modem/com_port_server.h"
#include "support/printable_bytes.h"
#include "telnet/telnet_escape.h"
#include "telnet/telnet_roles.h"

namespace korvex::modem {
namespace {

using namespace std::string_literals;
using telnet::Byte;
using telnet::Verb;
namespace comport = telnet::comport;

// Takes ints, because a braced list of char would reject values above 127 as narrowing where char
// is signed.
std::string bytesOf(std::initializer_list<int> bytes) {
  std::string text;
  for (int byte : bytes) text.push_back(static_cast<char>(byte));
  return text;
}

std::string negotiation(Verb verb, Byte option) {
  return telnet::negotiationBytes(verb, option);
}

// Takes the bare payload and returns it framed as a whole subnegotiation. The first byte is the
// command; the server's answers use the client's number plus 100.
std::string comPortCommand(std::initializer_list<int> payload) {
  return telnet::subnegotiationBytes(telnet::comPortOption, bytesOf(payload));
}

const std::string modemState = comPortCommand({107, 0x30});
const std::string lineState = comPortCommand({106, 0x60});

TEST(TelnetServerSideTest, GreetsAsANetworkSerialServerDoes) {
  // Read in threes: 255 starts a command, 251 is WILL, 253 is DO, and the option follows. The
  // server offers options 3 and 1 and asks the client for 3 and 0. Only a server built with true
  // also asks for 44, the com port option.
  EXPECT_EQ(printable(TelnetServerSide(false).greeting()),
            printable(bytesOf({255, 251, 3, 255, 253, 3, 255, 251, 1, 255, 253, 0})));
  EXPECT_EQ(printable(TelnetServerSide(true).greeting()),
            printable(bytesOf({255, 251, 3, 255, 253, 3, 255, 251, 1, 255, 253, 0, 255, 253, 44})));
}

// A client that asks for nothing: the modem's bytes as a network virtual terminal sends them.
TEST(TelnetServerSideTest, UndoesTheClientsEscapesAndEscapesTheModemsBytes) {
  TelnetServerSide server(false);
  server.greeting();
  // The s suffix keeps the NUL, which would otherwise end the text. On the way in, a doubled ff is
  // one data byte, CR NUL is a bare CR, ff f1 is a command that carries no data, and CR LF passes
  // as it is.
  Incoming incoming = server.receive("AT\xff\xff\r\0\xff\xf1I2\r\n"s);
  EXPECT_EQ(printable(incoming.data), printable("AT\xff\rI2\r\n"));
  EXPECT_EQ(incoming.reply, "");
  // On the way out, the first CR has no LF behind it and gets a NUL, the CR LF pairs stay, and ff
  // is doubled.
  EXPECT_EQ(printable(server.send("ATI2\r\r\nOK\r\n\xff")),
            printable("ATI2\r\0\r\nOK\r\n\xff\xff"s));
  // The com port option was not agreed, so there is nothing to notify.
  EXPECT_EQ(server.notifications(), "");
}

TEST(TelnetServerSideTest, RefusesWhatItDoesNotOfferAndAgreesToBinary) {
  TelnetServerSide server(false);
  server.greeting();
  // The bytes take effect in order: the client's binary WILL stands before the text, so the CR NUL
  // at the end already counts as two data bytes. That WILL gets no reply, because it answers the
  // DO of the greeting.
  Incoming incoming =
      server.receive(negotiation(Verb::doOption, 24) + negotiation(Verb::willOption, 31) +
                     negotiation(Verb::willOption, telnet::comPortOption) +
                     negotiation(Verb::doOption, telnet::binaryOption) +
                     negotiation(Verb::willOption, telnet::binaryOption) + "AT\r\0"s);
  EXPECT_EQ(printable(incoming.reply),
            printable(negotiation(Verb::wontOption, 24) + negotiation(Verb::dontOption, 31) +
                      negotiation(Verb::dontOption, telnet::comPortOption) +
                      negotiation(Verb::willOption, telnet::binaryOption)));
  EXPECT_EQ(printable(incoming.data), printable("AT\r\0"s)) << "the client sends in binary";
  EXPECT_EQ(printable(server.send("AT\r")), printable("AT\r")) << "and so does the server";
}

// Pumps the korvex client's negotiation through the server side until both are quiet.
struct Conversation {
  explicit Conversation(telnet::ComPortUse use) : client(telnet::clientPolicy(use)) {
    // Both openings are made before either is delivered, so they cross on the way, as they can on
    // a real connection.
    std::string toServer = client.start();
    std::string toClient = server.greeting();
    // The limit of five rounds keeps two ends that go on answering each other from hanging the
    // test.
    for (int round = 0; round < 5 && (!toServer.empty() || !toClient.empty()); ++round) {
      Incoming atServer = server.receive(toServer);
      telnet::Received atClient = client.receive(toClient);
      for (auto& sub : atClient.subnegotiations) heard.push_back(sub.payload);
      toServer = atClient.reply;
      toClient = atServer.reply;
    }
  }

  TelnetServerSide server{true};
  telnet::Endpoint client;
  std::vector<std::string> heard;
};

TEST(TelnetServerSideTest, NotifiesTheLineStateOnceTheComPortOptionIsAgreed) {
  // Whichever policy the client follows, the outcome has to be the same.
  for (auto use : {telnet::ComPortUse::acceptOffer, telnet::ComPortUse::request}) {
    Conversation talk(use);
    EXPECT_TRUE(talk.client.settled());
    EXPECT_TRUE(talk.client.enabled(telnet::Side::local, telnet::comPortOption));
    // Exactly two payloads, modem state first: requests that cross must not make the server send
    // the pair twice.
    EXPECT_EQ(talk.heard, (std::vector<std::string>{bytesOf({107, 0x30}), bytesOf({106, 0x60})}));
    EXPECT_EQ(printable(talk.server.notifications()), printable(modemState + lineState));
  }
}

TEST(TelnetServerSideTest, AnswersComPortRequestsOnlyOnceTheOptionIsAgreed) {
  TelnetServerSide server(true);
  server.greeting();
  // A baud rate of 0 asks for the present rate instead of setting one.
  std::string query = comPortCommand({comport::setBaudRate, 0, 0, 0, 0});
  EXPECT_EQ(server.receive(query).reply, "") << "before the client agreed";
  // The agreement and two requests arrive in one call. The option counts from its place in the
  // stream, so both requests are answered, and the first notifications come after the answers. The
  // rate 0x9600 is 38400.
  Incoming agreed = server.receive(negotiation(Verb::willOption, telnet::comPortOption) + query +
                                   comPortCommand({comport::setControl, 7}));
  EXPECT_EQ(printable(agreed.reply), printable(comPortCommand({101, 0, 0, 0x96, 0}) +
                                               comPortCommand({105, 8}) + modemState + lineState));
}

struct RequestCase {
  std::string name;
  // Sent to one server in turn, so an earlier request can change what a later query reports.
  std::vector<std::string> requests;
  std::string lastAnswer;
};

void PrintTo(const RequestCase& test, std::ostream* out) {
  *out << test.name;
}

class ComPortServerTest : public testing::TestWithParam<RequestCase> {};

TEST_P(ComPortServerTest, AnswersWithTheValueInUse) {
  ComPortServer server;
  std::string answer;
  // Each answer replaces the one before, so only the last is compared.
  for (const auto& request : GetParam().requests) answer = server.answer(request);
  EXPECT_EQ(printable(answer), printable(GetParam().lastAnswer));
}

// An answer gives the value in force, not the value asked for. The rate has four bytes, high byte
// first: 0x2580 is 9600, and a query after setting it returns it. The bad data size 9 leaves 8 in
// place. After DTR off (9) the DTR query (7) returns 9 instead of 8. Bytes of ff stand singly,
// since telnet escapes do not exist at this level. In the signature, \x64 is 100, and the escape
// ends at the k, which is no hex digit. A rate cut short gets an empty answer.
INSTANTIATE_TEST_SUITE_P(
    Modem, ComPortServerTest,
    testing::Values(
        RequestCase{"BaudRateQuery", {bytesOf({1, 0, 0, 0, 0})}, bytesOf({101, 0, 0, 0x96, 0})},
        RequestCase{"BaudRateSet",
                    {bytesOf({1, 0, 0, 0x25, 0x80}), bytesOf({1, 0, 0, 0, 0})},
                    bytesOf({101, 0, 0, 0x25, 0x80})},
        RequestCase{"BaudRateWithIacBytes",
                    {bytesOf({1, 0, 0, 0xff, 0xff})},
                    bytesOf({101, 0, 0, 0xff, 0xff})},
        RequestCase{
            "DataSizeQueryAndBadValue", {bytesOf({2, 0}), bytesOf({2, 9})}, bytesOf({102, 8})},
        RequestCase{"DataSizeSet", {bytesOf({2, 7})}, bytesOf({102, 7})},
        RequestCase{"ParityQuery", {bytesOf({3, 0})}, bytesOf({103, 1})},
        RequestCase{"ParitySet", {bytesOf({3, 3})}, bytesOf({103, 3})},
        RequestCase{"StopSizeQuery", {bytesOf({4, 0})}, bytesOf({104, 1})},
        RequestCase{"DtrQuery", {bytesOf({5, 7})}, bytesOf({105, 8})},
        RequestCase{"DtrOffThenQuery", {bytesOf({5, 9}), bytesOf({5, 7})}, bytesOf({105, 9})},
        RequestCase{"RtsQuery", {bytesOf({5, 10})}, bytesOf({105, 11})},
        RequestCase{"BreakQuery", {bytesOf({5, 4})}, bytesOf({105, 6})},
        RequestCase{"FlowQuery", {bytesOf({5, 0})}, bytesOf({105, 1})},
        RequestCase{"HardwareFlowThenQuery", {bytesOf({5, 3}), bytesOf({5, 0})}, bytesOf({105, 3})},
        RequestCase{"InboundFlowQuery", {bytesOf({5, 13})}, bytesOf({105, 14})},
        RequestCase{"SignatureQuery", {bytesOf({0})}, "\x64korvex-modem"},
        RequestCase{"ClientSignatureNeedsNoAnswer", {bytesOf({0, 'k', 'o'})}, ""},
        RequestCase{"LineStateMask", {bytesOf({10, 0x40})}, bytesOf({110, 0x40})},
        RequestCase{"ModemStateMask", {bytesOf({11, 0})}, bytesOf({111, 0})},
        RequestCase{"Purge", {bytesOf({12, 3})}, bytesOf({112, 3})},
        RequestCase{"NotificationsAndFlowControlAreNotAnswered",
                    {bytesOf({6, 1}), bytesOf({7, 1}), bytesOf({8}), bytesOf({9})},
                    ""},
        RequestCase{"TruncatedRequests", {bytesOf({1, 0, 0})}, ""}),
    [](const auto& tested) { return tested.param.name; });

TEST(ComPortServerTest, MasksShapeTheNotifications) {
  ComPortServer server;
  EXPECT_EQ(server.modemState(), bytesOf({107, 0x30}));
  EXPECT_EQ(server.lineState(), bytesOf({106, 0x60}));
  // The mask is ANDed with the state: 0x30 under 0x10 leaves 0x10.
  server.answer(bytesOf({11, 0x10}));
  server.answer(bytesOf({10, 0}));
  EXPECT_EQ(server.modemState(), bytesOf({107, 0x10}));
  EXPECT_EQ(server.lineState(), "") << "a mask of 0 silences a notification";
}

}  // namespace
}  // namespace korvex::modem
