#pragma once

// The simulator's telnet port: the server's end of the telnet protocol in front of the modem,
// with the COM port control option where it is asked for.

#include <string>
#include <string_view>

#include "modem/com_port_server.h"
#include "modem/line_codec.h"
#include "telnet/telnet_endpoint.h"

namespace korvex::modem {

class TelnetServerSide : public LineCodec {
 public:
  explicit TelnetServerSide(bool comPort);

  std::string greeting() override;
  Incoming receive(std::string_view wire) override;
  std::string send(std::string_view data) override { return endpoint_.escape(data); }
  // NOTIFY-MODEMSTATE and NOTIFY-LINESTATE, once the COM port control option is agreed.
  std::string notifications() override;

 private:
  bool comPortAgreed() const;

  telnet::Endpoint endpoint_;
  ComPortServer comPort_;
  bool notifiedAgreement_ = false;
};

}  // namespace korvex::modem
