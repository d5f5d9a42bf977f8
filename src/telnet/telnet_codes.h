#pragma once

// The bytes of the telnet protocol (RFC 854, 855), the options this system negotiates (RFC 856,
// 857, 858) and the commands of the COM port control option (RFC 2217).

#include <cstdint>

namespace korvex::telnet {

using Byte = std::uint8_t;

// Commands; each follows an IAC ("interpret as command").
inline constexpr Byte iac = 255;
inline constexpr Byte dontCode = 254;
inline constexpr Byte doCode = 253;
inline constexpr Byte wontCode = 252;
inline constexpr Byte willCode = 251;
inline constexpr Byte sb = 250;  // subnegotiation begins
inline constexpr Byte ga = 249;  // go ahead
inline constexpr Byte nop = 241;
inline constexpr Byte se = 240;  // subnegotiation ends

// Option numbers.
inline constexpr Byte binaryOption = 0;
inline constexpr Byte echoOption = 1;
inline constexpr Byte suppressGoAheadOption = 3;
inline constexpr Byte comPortOption = 44;

// COM port control commands as the client sends them; the server's answer to each, and its own
// notifications, carry the same number plus serverOffset.
namespace comport {
inline constexpr Byte signature = 0;
inline constexpr Byte setBaudRate = 1;
inline constexpr Byte setDataSize = 2;
inline constexpr Byte setParity = 3;
inline constexpr Byte setStopSize = 4;
inline constexpr Byte setControl = 5;
inline constexpr Byte notifyLineState = 6;
inline constexpr Byte notifyModemState = 7;
inline constexpr Byte flowControlSuspend = 8;
inline constexpr Byte flowControlResume = 9;
inline constexpr Byte setLineStateMask = 10;
inline constexpr Byte setModemStateMask = 11;
inline constexpr Byte purgeData = 12;
inline constexpr Byte serverOffset = 100;

// NOTIFY-LINESTATE bits (as a UART's line status register).
inline constexpr Byte shiftRegisterEmpty = 0x40;
inline constexpr Byte holdingRegisterEmpty = 0x20;
// NOTIFY-MODEMSTATE bits.
inline constexpr Byte carrierDetect = 0x80;
inline constexpr Byte dataSetReady = 0x20;
inline constexpr Byte clearToSend = 0x10;
}  // namespace comport

}  // namespace korvex::telnet
