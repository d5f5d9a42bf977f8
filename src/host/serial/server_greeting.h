#pragma once

// A network serial server greets in its own time once a connection is made: ser2net's banner,
// a terminal server's welcome, the tail of its telnet negotiation. None of it is the modem's
// reply, and all of it must have come before the command goes out to be told apart from the
// reply; so a network line is given a moment of quiet before the port counts as open.

#include "clock/clock.h"
#include "host/process/signal_watch.h"
#include "host/serial/line.h"

namespace korvex {

// How long a server must have been silent for its greeting to count as over.
inline constexpr Millis greetingQuiet{100};

// Drops what the server sends until it has been silent for greetingQuiet, it has closed, or
// `deadline` has passed. What it said stays in the line's words for a later reason. Raises
// RunInterrupted for a signal.
void letServerGreet(Line& line, SignalWatch& signals, Millis deadline);

}  // namespace korvex
