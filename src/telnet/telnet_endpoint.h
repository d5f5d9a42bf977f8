#pragma once

// One end of a telnet connection as pure logic: bytes from the peer in, its data bytes and the
// answers to send back out; this end's data in, the bytes for the wire out. The host code around
// it only moves bytes. Every call takes time linear in its input.

#include <string>
#include <string_view>
#include <vector>

#include "telnet/option_negotiation.h"
#include "telnet/telnet_parser.h"

namespace korvex::telnet {

struct Subnegotiation {
  Byte option;
  std::string payload;
};

struct Received {
  // The peer's data, its doubled IACs undone and its commands taken out.
  std::string data;
  // The answers to the peer's requests, to be sent before anything else.
  std::string reply;
  // Whole subnegotiations of options in force, in arrival order (see Parser::maxPayload).
  std::vector<Subnegotiation> subnegotiations;
};

class Endpoint {
 public:
  explicit Endpoint(Policy policy);

  // The requests to send as soon as the connection stands.
  std::string start() { return negotiation_.start(); }
  Received receive(std::string_view bytes);
  // This end's data as it goes on the wire, in the mode this end sends in now.
  std::string escape(std::string_view data) const;

  bool enabled(Side side, Byte option) const { return negotiation_.enabled(side, option); }
  // Every request of start() has had its answer.
  bool settled() const { return negotiation_.settled(); }

 private:
  class Events;

  Parser parser_;
  Negotiation negotiation_;
};

}  // namespace korvex::telnet
