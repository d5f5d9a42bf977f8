#pragma once

// What stands between the line and the modem: nothing on a pseudo-terminal or a raw TCP port,
// a telnet server side on a telnet port.

#include <string>
#include <string_view>

namespace korvex::modem {

struct Incoming {
  // The bytes for the modem.
  std::string data;
  // What the line itself answers at once (telnet negotiation, COM port answers).
  std::string reply;
};

class LineCodec {
 public:
  virtual ~LineCodec() = default;
  // The first bytes of a connection, before any of the modem's.
  virtual std::string greeting() { return {}; }
  virtual Incoming receive(std::string_view wire) = 0;
  // The modem's bytes as they go on the wire.
  virtual std::string send(std::string_view data) = 0;
  // The state of the line as the server reports it now and then; empty where it reports none.
  virtual std::string notifications() { return {}; }
};

class PlainLine : public LineCodec {
 public:
  Incoming receive(std::string_view wire) override { return {std::string(wire), {}}; }
  std::string send(std::string_view data) override { return std::string(data); }
};

}  // namespace korvex::modem
