#include "host/serial/port_address.h"

#include <array>
#include <utility>

namespace korvex {

namespace {

constexpr std::array<std::pair<std::string_view, NetworkProtocol>, 3> kSchemes = {{
    {"tcp:", NetworkProtocol::tcp},
    {"telnet:", NetworkProtocol::telnet},
    {"rfc2217:", NetworkProtocol::rfc2217},
}};

std::optional<NetworkAddress> hostAndPort(NetworkProtocol protocol, std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  if (host.empty() || port.empty()) return std::nullopt;
  return NetworkAddress{protocol, std::string(host), std::string(port)};
}

}  // namespace

std::optional<PortAddress> parsePortAddress(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const auto& [scheme, protocol] : kSchemes) {
    if (!name.starts_with(scheme)) continue;
    if (auto address = hostAndPort(protocol, name.substr(scheme.size()))) return *address;
    return std::nullopt;
  }
  return DevicePath{std::string(name)};
}

}  // namespace korvex
