/*
 * Checks two pure conversions by table: parsePortAddress() splits a configured name into a device
 * path or a network address, and portNumber() turns the port word of such an address into a
 * number. They are separate steps, and the first doesn't judge the port word: an empty port passes
 * the parser and is refused by the second. In both tables nullopt stands for a refused input.
 */
#include "host/serial/port_address.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace korvex {
namespace {

// testName becomes part of the test's name, so it must be unique in the table and made of letters
// and digits; name is the input.
struct AddressCase {
  std::string testName;
  std::string name;
  std::optional<PortAddress> expected;
};

class PortAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(PortAddressTest, ParsesTheNameOnce) {
  EXPECT_EQ(parsePortAddress(GetParam().name), GetParam().expected);
}

// Lets a table row give a bare NetworkAddress, which converts to the optional PortAddress of the
// case.
NetworkAddress network(NetworkProtocol protocol, std::string host, std::string port) {
  return NetworkAddress{protocol, std::move(host), std::move(port)};
}

constexpr auto tcp = NetworkProtocol::tcp;
constexpr auto telnet = NetworkProtocol::telnet;
constexpr auto rfc2217 = NetworkProtocol::rfc2217;

// The rows fix where a name is split. A lower-case scheme is taken off first, and the last colon
// then divides host from port: "tcp:::1:23" leaves "::1:23", which gives host "::1" and port "23".
// Brackets around a host are dropped. An empty host is refused, with or without brackets, and so
// is a missing second colon. A name without a known scheme is a path, whatever colons it holds.
INSTANTIATE_TEST_SUITE_P(
    Names, PortAddressTest,
    ::testing::Values(
        AddressCase{"SerialPort", "/dev/ttyS0", DevicePath{"/dev/ttyS0"}},
        AddressCase{"PseudoTerminal", "/dev/pts/7", DevicePath{"/dev/pts/7"}},
        AddressCase{"RelativePath", "line", DevicePath{"line"}},
        AddressCase{"PathWithAColon", "/dev/serial/by-path/pci-0:1",
                    DevicePath{"/dev/serial/by-path/pci-0:1"}},
        AddressCase{"UpperCaseSchemeIsAPath", "TCP:host:23", DevicePath{"TCP:host:23"}},
        AddressCase{"Tcp", "tcp:127.0.0.1:2323", network(tcp, "127.0.0.1", "2323")},
        AddressCase{"TcpByName", "tcp:modem.example:telnet",
                    network(tcp, "modem.example", "telnet")},
        AddressCase{"TcpIpv6InBrackets", "tcp:[::1]:23", network(tcp, "::1", "23")},
        AddressCase{"TcpIpv6Bare", "tcp:::1:23", network(tcp, "::1", "23")},
        AddressCase{"Telnet", "telnet:ser2net.local:3001",
                    network(telnet, "ser2net.local", "3001")},
        AddressCase{"Rfc2217", "rfc2217:10.0.0.5:4001", network(rfc2217, "10.0.0.5", "4001")},
        AddressCase{"Empty", "", std::nullopt}, AddressCase{"TcpAlone", "tcp:", std::nullopt},
        AddressCase{"TcpWithoutPort", "tcp:127.0.0.1", std::nullopt},
        AddressCase{"TcpWithEmptyPort", "tcp:127.0.0.1:", network(tcp, "127.0.0.1", "")},
        AddressCase{"TcpWithoutHost", "tcp::23", std::nullopt},
        AddressCase{"TcpWithEmptyBrackets", "tcp:[]:23", std::nullopt},
        AddressCase{"TelnetWithoutPort", "telnet:host", std::nullopt},
        AddressCase{"Rfc2217Alone", "rfc2217:", std::nullopt}),
    [](const auto& tested) { return tested.param.testName; });

struct PortWordCase {
  std::string testName;
  std::string word;
  std::optional<std::uint16_t> expected;
};

class PortWordTest : public ::testing::TestWithParam<PortWordCase> {};

// The range must be checked before the value is narrowed to 16 bits: 67859 - 65536 = 2323, so a
// cut-off value would look like a valid port. Signs, blanks, a hexadecimal prefix and trailing
// text are refused, while leading zeros don't make a number octal.
TEST_P(PortWordTest, IsADecimalNumberFrom1To65535OrAServiceName) {
  EXPECT_EQ(portNumber(GetParam().word), GetParam().expected);
}

// "telnet" is 23/tcp in the services database (Debian package netbase).
INSTANTIATE_TEST_SUITE_P(
    Words, PortWordTest,
    ::testing::Values(
        PortWordCase{"Zero", "0", std::nullopt}, PortWordCase{"One", "1", 1},
        PortWordCase{"Highest", "65535", 65535}, PortWordCase{"OneBeyond", "65536", std::nullopt},
        PortWordCase{"WouldWrapTo2323", "67859", std::nullopt},
        PortWordCase{"FarBeyond", "99999999999999999999999", std::nullopt},
        PortWordCase{"Negative", "-1", std::nullopt}, PortWordCase{"Signed", "+80", std::nullopt},
        PortWordCase{"LeadingZeroIsStillDecimal", "08080", 8080},
        PortWordCase{"ZerosAlone", "000", std::nullopt}, PortWordCase{"ServiceName", "telnet", 23},
        PortWordCase{"Empty", "", std::nullopt},
        PortWordCase{"Letters", "nosuchservice", std::nullopt},
        PortWordCase{"Hexadecimal", "0x50", std::nullopt},
        PortWordCase{"BlankAround", " 80", std::nullopt},
        PortWordCase{"TrailingText", "80abc", std::nullopt}),
    [](const auto& tested) { return tested.param.testName; });

}  // namespace
}  // namespace korvex
