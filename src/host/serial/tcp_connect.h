#pragma once

#include <string_view>

#include "clock/clock.h"
#include "host/process/signal_watch.h"

namespace korvex {

// Connects to "HOST:PORT" (an IPv6 host in brackets), trying each address the name gives until
// one answers or `bound` has passed. Returns a connected non-blocking socket with TCP_NODELAY,
// or -1 when the address is malformed, unknown, refused, unreachable or does not answer in
// time. Raises RunInterrupted when a signal comes while it waits.
int connectTcp(std::string_view hostAndPort, SignalWatch& signals, Millis bound);

}  // namespace korvex
