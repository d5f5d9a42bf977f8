#pragma once

// The information texts of the simulated modem, a ZyXEL U-1496E after a V.32bis call with
// V.42bis compression.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::modem {

struct Profile {
  bool echo = true;
  bool verbal = true;
  bool quiet = false;
};

inline constexpr std::size_t registerCount = 51;
using Registers = std::array<int, registerCount>;

Registers defaultRegisters();

std::string_view productCode();
std::string_view firmwareLine();
// The ATI2 link status report: a title, the counters of the call in two columns, the speed and
// protocol, and as its last line the disconnect reason.
std::vector<std::string> linkReport(std::string_view reason);
// The reasons such a modem gives for the end of a call, as it spells them.
const std::vector<std::string_view>& knownDisconnectReasons();
// A known reason in the modem's spelling when `given` matches it in any letter case; any other
// text unchanged.
std::string disconnectReason(std::string_view given);
// The AT&V listing of the active settings, the S-registers and the stored profile.
std::vector<std::string> profileListing(const Profile& active, const Registers& registers,
                                        const Profile& stored);
// Characters that look like a garbled screen but never contain a result code.
std::string floodText(std::size_t length);

}  // namespace korvex::modem
