#pragma once

// The two ends this system plays. The client is korvex on a telnet port: binary both ways and
// no go-aheads, nothing else but the COM port control option, which it never uses to change the
// line. The server is the modem simulator in front of its modem, greeting as a network serial
// server does.

#include "telnet/option_negotiation.h"

namespace korvex::telnet {

enum class ComPortUse {
  acceptOffer,  // agreed to where the server proposes it (a telnet: port)
  request,      // asked for at the start as well (an rfc2217: port)
};

Policy clientPolicy(ComPortUse comPort);

// With `comPort` the server asks for and agrees to the COM port control option; otherwise it
// refuses it.
Policy serverPolicy(bool comPort);

}  // namespace korvex::telnet
