#pragma once

#include "clock/clock.h"
#include "host/process/signal_watch.h"
#include "host/serial/port_address.h"
#include "host/unique_fd.h"

namespace korvex {

// Connects to the address's host and port, trying each address the name gives until one
// answers or `bound` has passed. Gives a connected non-blocking socket with TCP_NODELAY, or no
// descriptor when the host is unknown, refuses, is unreachable or does not answer in time.
// Raises RunInterrupted when a signal comes while it waits.
UniqueFd connectTcp(const NetworkAddress& address, SignalWatch& signals, Millis bound);

}  // namespace korvex
