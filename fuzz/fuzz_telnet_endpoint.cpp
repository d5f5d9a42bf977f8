// korvex's end of a telnet connection fed whatever a network server sends. The first byte picks
// the COM port use (odd: asked for, as on an rfc2217: port) and the size of the pieces the
// stream arrives in; the rest is the server's stream, and also this end's data to send.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "telnet/telnet_codes.h"
#include "telnet/telnet_endpoint.h"
#include "telnet/telnet_parser.h"
#include "telnet/telnet_roles.h"

using korvex::fuzz::require;
namespace telnet = korvex::telnet;

namespace {

struct Outcome {
  std::string data;
  std::string reply;
  std::vector<telnet::Subnegotiation> subnegotiations;
};

Outcome receiveInPieces(telnet::Endpoint& endpoint, std::string_view stream, std::size_t piece) {
  Outcome outcome;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    telnet::Received received = endpoint.receive(stream.substr(at, piece));
    outcome.data += received.data;
    outcome.reply += received.reply;
    for (auto& sub : received.subnegotiations) outcome.subnegotiations.push_back(std::move(sub));
  }
  return outcome;
}

// Counts the commands of a stream, and reports any at all where none may be.
class CountingEvents : public telnet::ParserEvents {
 public:
  void negotiation(telnet::Verb, telnet::Byte) override { ++negotiations; }
  void command(telnet::Byte) override { ++others; }
  void subnegotiation(telnet::Byte, std::string_view) override { ++others; }
  std::size_t negotiations = 0;
  std::size_t others = 0;
};

bool sameSubnegotiations(const std::vector<telnet::Subnegotiation>& a,
                         const std::vector<telnet::Subnegotiation>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].option != b[i].option || a[i].payload != b[i].payload) return false;
  }
  return true;
}

bool sameState(const telnet::Endpoint& a, const telnet::Endpoint& b) {
  for (unsigned option = 0; option < 256; ++option) {
    const auto byte = static_cast<telnet::Byte>(option);
    if (a.enabled(telnet::Side::local, byte) != b.enabled(telnet::Side::local, byte) ||
        a.enabled(telnet::Side::remote, byte) != b.enabled(telnet::Side::remote, byte)) {
      return false;
    }
  }
  return a.settled() == b.settled();
}

// Each answer is a whole negotiation command: IAC, WILL/WONT/DO/DONT, the option.
bool wholeNegotiations(std::string_view reply) {
  if (reply.size() % 3 != 0) return false;
  for (std::size_t at = 0; at < reply.size(); at += 3) {
    const auto verb = static_cast<telnet::Byte>(reply[at + 1]);
    if (static_cast<telnet::Byte>(reply[at]) != telnet::iac || verb < telnet::willCode ||
        verb > telnet::dontCode) {
      return false;
    }
  }
  return true;
}

// A stream without IAC is data, each CR NUL a lone CR (no binary mode without a negotiation).
std::string withoutCrNul(std::string_view stream) {
  std::string data;
  for (std::size_t i = 0; i < stream.size(); ++i) {
    data.push_back(stream[i]);
    if (stream[i] == '\r' && i + 1 < stream.size() && stream[i + 1] == '\0') ++i;
  }
  return data;
}

// What `sender` puts on the wire for `data` is `data` again to a receiver in the same mode, with
// no command in it.
void requireRoundTrip(const telnet::Endpoint& sender, std::string_view data, const char* what) {
  telnet::Parser receiver;
  receiver.setBinary(sender.enabled(telnet::Side::local, telnet::binaryOption));
  CountingEvents events;
  std::string received;
  receiver.feed(sender.escape(data), received, events);
  require(received == data && events.negotiations == 0 && events.others == 0, what);
}

// The simulator's server end and korvex's client end negotiate until both are settled; loop-free
// negotiation gets there in a few rounds, with binary both ways.
void requireServerAndClientAgree(telnet::ComPortUse use, std::string_view data) {
  telnet::Endpoint server(telnet::serverPolicy(use == telnet::ComPortUse::request));
  telnet::Endpoint client(telnet::clientPolicy(use));
  std::string toClient = server.start();
  std::string toServer = client.start();
  for (int round = 0; round < 8 && !(toClient.empty() && toServer.empty()); ++round) {
    telnet::Received atClient = client.receive(toClient);
    telnet::Received atServer = server.receive(toServer);
    toClient = atServer.reply;
    toServer = atClient.reply;
  }
  require(toClient.empty() && toServer.empty(), "the negotiation did not come to an end");
  require(client.settled() && server.settled(), "an end waits for an answer after the last one");
  require(client.enabled(telnet::Side::local, telnet::binaryOption) &&
              client.enabled(telnet::Side::remote, telnet::binaryOption),
          "the client does not send and receive binary");
  require(client.receive(server.escape(data)).data == data, "the server's data changed");
  require(server.receive(client.escape(data)).data == data, "the client's data changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size == 0) return 0;
  const auto use =
      (bytes[0] & 1) != 0 ? telnet::ComPortUse::request : telnet::ComPortUse::acceptOffer;
  const std::size_t piece = ((bytes[0] >> 1) & 15) + 1;
  const std::string_view stream(reinterpret_cast<const char*>(bytes) + 1, size - 1);
  const telnet::Policy policy = telnet::clientPolicy(use);

  telnet::Endpoint whole(policy);
  telnet::Endpoint cut(policy);
  require(whole.start() == cut.start(), "two ends of one policy start differently");
  const Outcome once = receiveInPieces(whole, stream, stream.size() + 1);
  const Outcome pieces = receiveInPieces(cut, stream, piece);
  require(once.data == pieces.data, "the data depends on where the stream was cut");
  require(once.reply == pieces.reply, "the answers depend on where the stream was cut");
  require(sameSubnegotiations(once.subnegotiations, pieces.subnegotiations),
          "the subnegotiations depend on where the stream was cut");
  require(sameState(whole, cut), "the options in force depend on where the stream was cut");

  CountingEvents commands;
  std::string ignored;
  telnet::Parser().feed(stream, ignored, commands);
  require(once.data.size() <= stream.size(), "more data came out than went in");
  require(wholeNegotiations(once.reply), "an answer is not a whole negotiation command");
  require(once.reply.size() <= 3 * commands.negotiations, "more answers than requests");
  for (const telnet::Subnegotiation& sub : once.subnegotiations) {
    require(sub.payload.size() <= telnet::Parser::maxPayload, "a subnegotiation is too long");
  }
  for (unsigned option = 0; option < 256; ++option) {
    const auto byte = static_cast<telnet::Byte>(option);
    require(!whole.enabled(telnet::Side::local, byte) || policy.acceptLocal.test(option),
            "this end performs an option it refuses");
    require(!whole.enabled(telnet::Side::remote, byte) || policy.acceptRemote.test(option),
            "the server performs an option this end refuses");
  }
  if (stream.find(static_cast<char>(telnet::iac)) == std::string_view::npos) {
    require(once.data == withoutCrNul(stream), "a stream without commands is not its data");
    require(once.reply.empty() && once.subnegotiations.empty(), "commands in a stream without");
  }

  requireRoundTrip(whole, stream, "this end's data does not arrive as it was");
  requireServerAndClientAgree(use, stream);
  return 0;
}
