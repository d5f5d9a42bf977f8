#pragma once

// The access server's side of the COM port control option: the line it pretends to have, its
// answers to the client's requests, and its notifications.

#include <string>
#include <string_view>

#include "telnet/telnet_codes.h"

namespace korvex::modem {

class ComPortServer {
 public:
  // The payload of the answer (its command number first) to one request of the client, or
  // empty where the request needs none (a signature, a notification, flow control).
  std::string answer(std::string_view request);
  // The NOTIFY-MODEMSTATE and NOTIFY-LINESTATE payloads, each where its mask lets it through.
  std::string modemState() const;
  std::string lineState() const;

 private:
  std::string setControl(telnet::Byte value);

  unsigned long baudRate_ = 38400;
  telnet::Byte dataSize_ = 8;
  telnet::Byte parity_ = 1;        // none
  telnet::Byte stopSize_ = 1;      // one stop bit
  telnet::Byte outboundFlow_ = 1;  // none
  telnet::Byte inboundFlow_ = 14;  // none
  bool breakOn_ = false;
  bool dtrOn_ = true;
  bool rtsOn_ = true;
  telnet::Byte lineStateMask_ = 0xff;
  telnet::Byte modemStateMask_ = 0xff;
};

}  // namespace korvex::modem
