/*
 * Turns a configured port name into a device path or a network address, and a port word into a TCP
 * port number. The two steps are separate: parsing splits the text and keeps the port as written,
 * and portNumber() judges that word when asked. A name can therefore parse and still carry a port
 * that resolves to nothing.
 */
#include "host/serial/port_address.h"

#include <netdb.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>

namespace korvex {

namespace {

constexpr std::array<std::pair<std::string_view, NetworkProtocol>, 3> kSchemes = {{
    {"tcp:", NetworkProtocol::tcp},
    {"telnet:", NetworkProtocol::telnet},
    {"rfc2217:", NetworkProtocol::rfc2217},
}};

// Splits at the last colon, so an IPv6 host keeps its own: "[::1]:2001" gives host "::1" and port
// "2001". An empty port passes here; portNumber() turns it down.
std::optional<NetworkAddress> hostAndPort(NetworkProtocol protocol, std::string_view text) {
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  if (host.empty()) return std::nullopt;
  return NetworkAddress{protocol, std::string(host), std::string(port)};
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

std::optional<std::uint16_t> decimalPort(std::string_view digits) {
  std::uint32_t value = 0;
  for (char digit : digits) {
    value = value * 10 + static_cast<std::uint32_t>(digit - '0');
    if (value > 65535) return std::nullopt;  // before it could grow any further
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::optional<std::uint16_t> servicePort(std::string_view name) {
  const std::string text(name);
  servent entry{};
  servent* found = nullptr;
  std::array<char, 4096> buffer{};
  // A lookup can succeed without a match, which shows only in `found` staying null, so both
  // results are tested.
  if (getservbyname_r(text.c_str(), "tcp", &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr) {
    return std::nullopt;
  }
  const std::uint16_t port = ntohs(static_cast<std::uint16_t>(found->s_port));
  if (port == 0) return std::nullopt;
  return port;
}

}  // namespace

std::optional<std::uint16_t> portNumber(std::string_view word) {
  if (word.empty()) return std::nullopt;
  if (std::all_of(word.begin(), word.end(), isDigit)) return decimalPort(word);
  return servicePort(word);
}

std::optional<PortAddress> parsePortAddress(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const auto& [scheme, protocol] : kSchemes) {
    if (!name.starts_with(scheme)) continue;
    // Once a scheme matches, a malformed rest gives nothing: "tcp:host" is not retried as a device
    // path.
    if (auto address = hostAndPort(protocol, name.substr(scheme.size()))) return *address;
    return std::nullopt;
  }
  return DevicePath{std::string(name)};
}

}  // namespace korvex
