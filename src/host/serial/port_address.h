#pragma once

// What a port table entry names, parsed once: a device path, or a network serial server as
// tcp:HOST:PORT (raw bytes), telnet:HOST:PORT or rfc2217:HOST:PORT. HOST may be an IPv6 address
// in brackets; PORT a number or a service name.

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
  std::string port;
  friend bool operator==(const NetworkAddress&, const NetworkAddress&) = default;
};

using PortAddress = std::variant<DevicePath, NetworkAddress>;

// Nothing for an empty name, and for a network name without a host or a port.
std::optional<PortAddress> parsePortAddress(std::string_view name);

}  // namespace korvex
