#pragma once

#include "clock/clock.h"
#include "host/process/signal_watch.h"
#include "host/serial/port_address.h"
#include "host/unique_fd.h"
#include "text/run_error.h"

namespace korvex {

// Connects to the address's host and port, trying each address the name gives until one
// answers; finding the addresses and connecting end together by `deadline`. Gives a connected
// non-blocking socket with TCP_NODELAY, or no descriptor with `why` telling why (unknown host,
// refused, unreachable, no answer in time, a port word that names no port: "invalid port"). Raises
// RunInterrupted when a signal comes while it waits, HostFailure when the host has no descriptor or
// thread to spare.
UniqueFd connectTcp(const NetworkAddress& address, SignalWatch& signals, Millis deadline,
                    HostReason& why);

}  // namespace korvex
