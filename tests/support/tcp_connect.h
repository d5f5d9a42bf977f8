#pragma once

// A TCP client of a server on this machine, as the tests and the ser2net runner connect to one.

#include <string>

#include "host/unique_fd.h"

namespace korvex::support {

// Connects to "tcp:HOST:PORT" (HOST an IPv4 address): a non-blocking socket with TCP_NODELAY.
// Throws std::system_error when the connection fails, std::runtime_error for another HOST.
UniqueFd connectTcp(const std::string& address);

}  // namespace korvex::support
