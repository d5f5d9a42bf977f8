// The modem simulator's telnet port as a raw client sees it: its offers at the connect, its
// answers, the doubled 0FFh and the lone CR of a network virtual terminal, the COM port control
// option's notifications and answers, a banner and a busy port.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/e2e_run_texts.h"

namespace korvex::e2e {
namespace {

using namespace std::string_literals;

const std::string modemBinary = KORVEX_MODEM_BINARY;

// Held as int because 255 does not fit a signed char; bytes() narrows each value when it builds
// the string.
constexpr int iac = 255, dont = 254, doo = 253, wont = 252, will = 251, sb = 250, se = 240;
constexpr int binary = 0, echo = 1, suppressGoAhead = 3, terminalType = 24, windowSize = 31;
constexpr int comPort = 44;

// Casts each value to one char, so a 0 becomes a real NUL inside the string and counts in its
// size: bytes({iac, will, binary}) is three bytes long.
std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text.push_back(static_cast<char>(value));
  return text;
}

// Frames a payload as one subnegotiation: {107, 0x30} becomes 255 250 44 107 48 255 240. The
// payload is copied as it stands, so a 255 in it would have to be given twice.
std::string comPortCommand(std::initializer_list<int> payload) {
  return bytes({iac, sb, comPort}) + bytes(payload) + bytes({iac, se});
}

// Four requests of three bytes each. The order matters, since the tests compare it byte for byte,
// and they take these 12 bytes off the connection before looking at any answer.
const std::string offers = bytes(
    {iac, will, suppressGoAhead, iac, doo, suppressGoAhead, iac, will, echo, iac, doo, binary});
const std::string comPortOffer = bytes({iac, doo, comPort});
// Two frames of seven bytes, 107 before 106, compared as one unit wherever a test expects the
// line's state.
const std::string notifications = comPortCommand({107, 0x30}) + comPortCommand({106, 0x60});
// What korvex asks for on a telnet port.
const std::string korvexRequests = bytes(
    {iac, doo, binary, iac, will, binary, iac, doo, suppressGoAhead, iac, will, suppressGoAhead});

// The simulator's telnet device as a raw TCP address for the harness's client.
std::string rawAddress(const std::string& device) {
  return "tcp:" + device.substr(device.find(':') + 1);
}

// The order of the members matters: simulator's initializer calls withRaw(), which uses dir, so
// dir must be constructed first. It is also destroyed last, after the simulator that records into
// it.
struct TelnetModem {
  explicit TelnetModem(std::vector<std::string> options)
      : simulator(modemBinary, withRaw(options)) {}

  std::vector<std::string> withRaw(std::vector<std::string> options) {
    options.insert(options.end(), {"--record-raw", dir.file("raw.bin")});
    return options;
  }
  // Reads the file as it is at the moment of the call, so a test first waits until the modem has
  // recorded the last byte it sent.
  std::string raw() const { return readFileBytes(dir.file("raw.bin")); }

  TempDir dir;
  ModemSimulator simulator;
};

TEST(ModemTelnetTest, NamesItsDeviceByTheKindOfPort) {
  TelnetModem telnet({"--telnet"});
  EXPECT_TRUE(telnet.simulator.device().starts_with("telnet:127.0.0.1:"))
      << telnet.simulator.device();
  TelnetModem rfc2217({"--rfc2217"});
  EXPECT_TRUE(rfc2217.simulator.device().starts_with("rfc2217:127.0.0.1:"))
      << rfc2217.simulator.device();
}

// A client that negotiates nothing gets the modem's bytes as a network virtual terminal sends
// them: a CR that no LF follows as CR NUL.
TEST(ModemTelnetTest, OffersItsOptionsAndSpeaksNvtToAClientThatAgreesToNothing) {
  TelnetModem modem({"--telnet"});
  ModemConnection line(rawAddress(modem.simulator.device()));
  EXPECT_EQ(printable(line.readCount(offers.size())), printable(offers));
  line.send("ATI0\r");
  // The echo's CR is followed by the reply's own CR, not by an LF, so a NUL comes between them;
  // the other CRs stand before an LF and stay as they are. The s suffix keeps the text from ending
  // at that NUL.
  std::string expected = "ATI0\r\0\r\n1496\r\n\r\nOK\r\n"s;
  EXPECT_EQ(printable(line.readCount(expected.size())), printable(expected));
  EXPECT_EQ(printable(modem.simulator.recorded()), printable("ATI0\r"));
}

TEST(ModemTelnetTest, InBinaryEveryByteOfTheModemPassesWithItsIacsDoubled) {
  TempDir dir;
  // The literal is split after \xff because a hex escape takes every hex digit that follows, and B
  // is one.
  std::string answer =
      "\r\nA\xff"
      "B\rC\x1a\0\xff\xff\r\nOK\r\n"s;
  writeFileBytes(dir.file("answer"), answer);
  TelnetModem modem({"--telnet", "--answer", dir.file("answer")});
  ModemConnection line(rawAddress(modem.simulator.device()));
  EXPECT_EQ(printable(line.readCount(offers.size())), printable(offers));
  line.send(korvexRequests);
  // Of the four requests only DO binary is new to the server, which had not offered to send binary
  // itself. The other three accept its offers, and answering them could start an endless exchange.
  std::string agreed = bytes({iac, will, binary});
  EXPECT_EQ(printable(line.readCount(agreed.size())), printable(agreed))
      << "the one answer: the other requests answered the server's own";
  line.send("AT\xff\xffI2\r\n");
  // With binary agreed, no NUL follows the echo's CR. Each 0FFh is doubled, in the echo as in the
  // answer, so the pair in the answer file arrives as four.
  std::string expected =
      "AT\xff\xffI2\r\r\nA\xff\xff"
      "B\rC\x1a\0\xff\xff\xff\xff\r\nOK\r\n"s;
  EXPECT_EQ(printable(line.readCount(expected.size())), printable(expected));
  EXPECT_EQ(printable(modem.simulator.recorded()), printable("AT\xffI2\r\n"))
      << "the modem gets the bytes with the telnet layer undone";
  EXPECT_TRUE(modem.simulator.waitForRecorded("\n"));
  EXPECT_EQ(printable(modem.raw()), printable(korvexRequests + "AT\xff\xffI2\r\n"));
}

TEST(ModemTelnetTest, CommandsAndSubnegotiationsNeverReachTheModemEvenWhenCut) {
  TelnetModem modem({"--telnet"});
  ModemConnection line(rawAddress(modem.simulator.device()));
  line.readCount(offers.size());
  line.send("A" + bytes({iac, 241}) + "T" + bytes({iac, sb, terminalType, 0, 'x'}));
  // Waiting here makes sure that the first piece has been handled while its subnegotiation is
  // still open. Without it both pieces could arrive in one read, and the cut would go untested.
  ASSERT_TRUE(modem.simulator.waitForRecorded("AT"));
  // The y still belongs to the open subnegotiation; data begins again after its end, so the modem
  // sees A, T and I0 with a CR.
  line.send(bytes({'y', iac, se}) + "I0\r");
  std::string expected = "ATI0\r\0\r\n1496\r\n\r\nOK\r\n"s;
  EXPECT_EQ(printable(line.readCount(expected.size())), printable(expected));
  EXPECT_EQ(printable(modem.simulator.recorded()), printable("ATI0\r"));
}

TEST(ModemTelnetTest, RefusesWhatItDoesNotOfferAndNeverAnswersAnAnswer) {
  TelnetModem modem({"--telnet"});
  ModemConnection line(rawAddress(modem.simulator.device()));
  line.readCount(offers.size());
  // Refusals of its own offers, a repeated refusal, then requests it does not grant.
  line.send(bytes({iac, dont, echo, iac, wont, binary, iac, wont, binary, iac, doo, terminalType,
                   iac, will, windowSize, iac, will, comPort}));
  // Six commands go out and three are answered: DO with WONT, and each WILL with DONT. The COM
  // port option is refused too, since this port runs with --telnet.
  std::string refusals =
      bytes({iac, wont, terminalType, iac, dont, windowSize, iac, dont, comPort});
  EXPECT_EQ(printable(line.readCount(refusals.size())), printable(refusals));
  line.send("AT\r");
  // The NUL shows that the line is still a network virtual terminal after binary was refused, and
  // the echo of AT comes although the client declined the echo option.
  std::string expected = "AT\r\0\r\nOK\r\n"s;
  EXPECT_EQ(printable(line.readCount(expected.size())), printable(expected))
      << "nothing else came before the reply";
}

TEST(ModemTelnetTest, TheComPortOptionReportsTheLineAndAnswersRequests) {
  TelnetModem modem({"--rfc2217", "--split", "12", "--delay", "0"});
  ModemConnection line(rawAddress(modem.simulator.device()));
  EXPECT_EQ(printable(line.readCount(offers.size() + comPortOffer.size())),
            printable(offers + comPortOffer));
  line.send(korvexRequests + bytes({iac, will, comPort}));
  std::string agreed = bytes({iac, will, binary}) + notifications;
  EXPECT_EQ(printable(line.readCount(agreed.size())), printable(agreed));

  // Each answer's code is the request's plus 100. Command 1 with a zero value is answered with the
  // value in force, 0x9600 or 38400; with 0x2580, or 9600, it is answered with that same value.
  line.send(comPortCommand({1, 0, 0, 0, 0}) + comPortCommand({5, 7}) +
            comPortCommand({1, 0, 0, 0x25, 0x80}));
  std::string answers = comPortCommand({101, 0, 0, 0x96, 0}) + comPortCommand({105, 8}) +
                        comPortCommand({101, 0, 0, 0x25, 0x80});
  EXPECT_EQ(printable(line.readCount(answers.size())), printable(answers));

  line.send("ATI0\r");
  // The first piece is 12 bytes with the echo counted: five for ATI0 and its CR, seven from the
  // reply up to the CR after 1496.
  std::string reply = "ATI0\r\r\n1496\r" + notifications + "\n\r\nOK\r\n" + notifications;
  EXPECT_EQ(printable(line.readCount(reply.size())), printable(reply))
      << "the line's state before the later piece of the reply (cut between CR and LF) and "
         "after it";
  EXPECT_EQ(printable(modem.simulator.recorded()), printable("ATI0\r"));
}

struct GreetingCase {
  std::string name;
  std::vector<std::string> options;
  std::string first;  // what comes before the banner
};

// GoogleTest finds this overload through the argument's namespace and names the case in its
// messages instead of dumping the object's bytes.
void PrintTo(const GreetingCase& test, std::ostream* out) {
  *out << test.name;
}

class ModemGreetingTest : public testing::TestWithParam<GreetingCase> {};

TEST_P(ModemGreetingTest, ABannerComesBeforeTheModemsBytes) {
  auto options = GetParam().options;
  // The raw literal hands over backslash escapes as text, while the expected string below holds
  // the real CR and LF.
  options.insert(options.end(), {"--banner", R"(\r\nWelcome to line 1\r\n)", "--pending", "OK"});
  ModemSimulator modem(modemBinary, options);
  ModemConnection line(rawAddress(modem.device()));
  std::string expected = GetParam().first + "\r\nWelcome to line 1\r\nOK";
  EXPECT_EQ(printable(line.readCount(expected.size())), printable(expected));
  line.send("AT\r");
  // Just the start of the echo is compared, because what follows its CR depends on the kind of
  // port.
  EXPECT_EQ(printable(line.readUntil("OK\r\n")).substr(0, 2), "AT");
}

TEST_P(ModemGreetingTest, ABusyPortSaysSoAndClosesEveryConnection) {
  auto options = GetParam().options;
  options.insert(options.end(), {"--busy", R"(Port already in use\r\n)"});
  ModemSimulator modem(modemBinary, options);
  // The second call shows that the port goes on listening after it has turned a client away.
  for (int call = 0; call < 2; ++call) {
    ModemConnection line(rawAddress(modem.device()));
    // Input left unread at a close can make TCP reset the connection and lose the text, so the
    // client sends something for the check of wasReset() below to mean anything.
    line.send(korvexRequests + "ATI2\r\n");
    EXPECT_EQ(printable(line.readToHangUp()),
              printable(GetParam().first + "Port already in use\r\n"))
        << "call " << call;
    EXPECT_TRUE(line.hungUp());
    EXPECT_FALSE(line.wasReset()) << "an orderly close, so that the client reads the text";
  }
  EXPECT_EQ(modem.recorded(), "") << "nothing reaches the modem";
  EXPECT_EQ(modem.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(ModemTelnet, ModemGreetingTest,
                         testing::Values(GreetingCase{"RawTcp", {"--tcp", "0"}, ""},
                                         GreetingCase{"Telnet", {"--telnet"}, offers},
                                         GreetingCase{
                                             "Rfc2217", {"--rfc2217"}, offers + comPortOffer}),
                         [](const auto& tested) { return tested.param.name; });

}  // namespace
}  // namespace korvex::e2e
