#pragma once

// What a port table entry names, parsed once: a device path, or a network serial server as
// tcp:HOST:PORT (raw bytes), telnet:HOST:PORT or rfc2217:HOST:PORT. HOST may be an IPv6 address
// in brackets; PORT a number or a service name.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace korvex {

struct DevicePath {
  std::string path;
  friend bool operator==(const DevicePath&, const DevicePath&) = default;
};

enum class NetworkProtocol { tcp, telnet, rfc2217 };

struct NetworkAddress {
  NetworkProtocol protocol = NetworkProtocol::tcp;
  std::string host;  // without the brackets of an IPv6 address
  std::string port;  // as written; see portNumber()
  friend bool operator==(const NetworkAddress&, const NetworkAddress&) = default;
};

using PortAddress = std::variant<DevicePath, NetworkAddress>;

// Nothing for an empty name, and for a network name without a host or without the colon before
// its port.
std::optional<PortAddress> parsePortAddress(std::string_view name);

// The TCP port a port word names: a decimal number from 1 to 65535 (leading zeros allowed, no
// sign, nothing around it), or a service name that the host's services database knows for TCP.
// Nothing for every other word: 0, a number beyond 65535 (which must never wrap to another
// port), a signed number, an empty word, an unknown name.
std::optional<std::uint16_t> portNumber(std::string_view word);

}  // namespace korvex
