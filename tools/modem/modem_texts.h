#pragma once

// The information texts of the simulated modem after a call with V.42bis compression: a ZyXEL
// U-1496E (V.32bis), or a USRobotics Courier V.Everything (V.34).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::modem {

// Whose texts the modem gives: a ZyXEL's (ATI2 is the link status report) or a USRobotics
// Courier's (ATI6 is the link diagnostics, ATI2 a memory test).
enum class Family { zyxel, usr };

struct Profile {
  bool echo = true;
  bool verbal = true;
  bool quiet = false;
  bool clock = false;  // a Courier's K1: the modem's clock in place of the call's duration
};

inline constexpr std::size_t registerCount = 51;
using Registers = std::array<int, registerCount>;

Registers defaultRegisters();

std::string_view productCode();
std::string_view firmwareLine();
// The ATI2 link status report: a title, the counters of the call in two columns, the speed and
// protocol, and as its last line the disconnect reason.
std::vector<std::string> linkReport(std::string_view reason);
// The ATI6 link diagnostics of a Courier: the counters of the call in two columns, one line each
// for compression, equalization, fallback, protocol, speed and `lastCall` (the duration, or the
// time of day under K1), and "Disconnect Reason is " with the reason.
std::vector<std::string> courierDiagnostics(std::string_view reason, std::string_view lastCall);
// The duration of the simulated call, as a Courier shows it.
std::string_view courierCallDuration();
// The reasons such a modem gives for the end of a call, as it spells them; the first is the
// simulator's default.
const std::vector<std::string_view>& knownDisconnectReasons(Family family = Family::zyxel);
// A known reason in the modem's spelling when `given` matches it in any letter case; any other
// text unchanged.
std::string disconnectReason(std::string_view given, Family family = Family::zyxel);
// The AT&V listing of the active settings, the S-registers and the stored profile.
std::vector<std::string> profileListing(const Profile& active, const Registers& registers,
                                        const Profile& stored);
// Characters that look like a garbled screen but never contain a result code.
std::string floodText(std::size_t length);

}  // namespace korvex::modem
