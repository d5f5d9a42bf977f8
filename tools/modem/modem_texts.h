#pragma once

// The information texts of the simulated modem, a ZyXEL U-1496E after a V.32bis call.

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
// The ATI2 link status report; its last line names the disconnect reason.
std::vector<std::string> linkReport(std::string_view reason);
// The AT&V listing of the active settings, the S-registers and the stored profile.
std::vector<std::string> profileListing(const Profile& active, const Registers& registers,
                                        const Profile& stored);
// Characters that look like a garbled screen but never contain a result code.
std::string floodText(std::size_t length);

}  // namespace korvex::modem
