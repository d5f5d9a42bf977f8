#pragma once

// Opening a port on a network serial server: connecting, negotiating where the port speaks
// telnet, and letting the server greet. A server that closes the connection while it greets has
// refused the port, with its words ("Port already in use") or without: that port is busy, not a
// line that went away. A network serial server turns a new client away for a moment after its
// previous one has gone (just when a mailer starts the next program), so a refusal is tried
// again after a short pause until refusalPatience has passed since the first try.

#include <memory>

#include "clock/clock.h"
#include "host/process/signal_watch.h"
#include "host/serial/line.h"
#include "host/serial/port_address.h"
#include "text/run_error.h"

namespace korvex {

// How long after the first try a refused port is still tried again.
inline constexpr Millis refusalPatience{2000};
// The pause before each new try.
inline constexpr Millis refusalPause{100};

// An open line that the server has not closed; nullptr with `why` telling why when no
// connection could be made or the server refused every try. Raises RunInterrupted when a
// signal comes while it waits.
std::unique_ptr<Line> openNetworkLine(const NetworkAddress& address, SignalWatch& signals,
                                      HostReason& why);

}  // namespace korvex
