#pragma once

// What this end puts on the wire for its own data and subnegotiations.

#include <string>
#include <string_view>

#include "telnet/telnet_codes.h"

namespace korvex::telnet {

// Every 0FFh doubled. Where this end does not send in binary, a CR that is not followed by LF in
// `data` goes out as CR NUL, as a network virtual terminal sends a lone CR (the receiver drops
// the NUL, so a CR LF cut between two calls still arrives as CR LF).
std::string escapeData(std::string_view data, bool binary);

// IAC SB option payload IAC SE, with every 0FFh of the payload doubled.
std::string subnegotiationBytes(Byte option, std::string_view payload);

}  // namespace korvex::telnet
