/*
 * Joins the parser to the negotiation: receive feeds the bytes through the parser, whose events
 * fill the same Received that collects the data.
 */
#include "telnet/telnet_endpoint.h"

#include <utility>

#include "telnet/telnet_escape.h"

namespace korvex::telnet {

class Endpoint::Events : public ParserEvents {
 public:
  Events(Endpoint& endpoint, Received& received) : endpoint_(endpoint), received_(received) {}

  void negotiation(Verb verb, Byte option) override {
    endpoint_.negotiation_.received(verb, option, received_.reply);
    // Done within the event, before the parser takes its next byte, so data right behind the
    // command is already read in the new mode.
    endpoint_.parser_.setBinary(endpoint_.enabled(Side::remote, binaryOption));
  }
  // Go-ahead, no-operation, interrupt and the like mean nothing to a serial line.
  void command(Byte) override {}
  void subnegotiation(Byte option, std::string_view payload) override {
    if (endpoint_.enabled(Side::local, option) || endpoint_.enabled(Side::remote, option)) {
      // The payload is copied because the view points into the parser's buffer, which the next
      // subnegotiation overwrites.
      received_.subnegotiations.push_back({option, std::string(payload)});
    }
  }

 private:
  Endpoint& endpoint_;
  Received& received_;
};

Endpoint::Endpoint(Policy policy) : negotiation_(std::move(policy)) {}

Received Endpoint::receive(std::string_view bytes) {
  Received received;
  // Parsing yields at most one data byte per input byte, so this is enough.
  received.data.reserve(bytes.size());
  Events events(*this, received);
  parser_.feed(bytes, received.data, events);
  return received;
}

std::string Endpoint::escape(std::string_view data) const {
  return escapeData(data, enabled(Side::local, binaryOption));
}

}  // namespace korvex::telnet
