#pragma once

// TCP on this machine as the tests use it: a client's connection, and a port of 127.0.0.1 kept
// free of listeners.

#include <cstdint>
#include <string>

#include "host/unique_fd.h"

namespace korvex::support {

// Connects to "tcp:HOST:PORT" (HOST an IPv4 address): a non-blocking socket with TCP_NODELAY.
// Throws std::system_error when the connection fails, std::runtime_error for another HOST.
UniqueFd connectTcp(const std::string& address);

// A port on 127.0.0.1 bound with SO_REUSEADDR and never listening: a connection to it is
// refused, nobody else can take it, and a server that binds with SO_REUSEADDR too (as ser2net
// does) can. The port stays reserved while the descriptor is open. Throws std::system_error.
UniqueFd reserveLoopbackPort(std::uint16_t& number);

}  // namespace korvex::support
