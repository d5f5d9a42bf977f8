#pragma once

// The whole conversation with the modem: one command line out, then everything the modem sends
// until the reply holds a final result code, or until the reply time-out.

#include <optional>

#include "clock/clock.h"
#include "fossil/fossil_port.h"
#include "text/text.h"

namespace korvex {

// Hundredths of a second that must have passed, by the time of day, before collecting starts.
inline constexpr int settleHundredths = 120;
inline constexpr Millis replyTimeout{20000};

// Sends `command`, lets the modem settle for more than 1.2 seconds and collects its reply.
// Returns the raw reply, up to and including the block that completed a final result code, or
// nothing when the reply time-out passed first or the port's device went away before a final
// result code came. Raises error 5 when the reply would pass 32767 characters.
std::optional<Text> exchangeCommand(FossilPort& port, const Text& command, Clock& clock);

// True when one of CR LF "OK" CR LF, CR LF "0" CR LF, CR LF "ERROR" CR LF, CR LF "4" CR LF occurs
// in `reply` and ends after `searchedBefore`: the first `searchedBefore` characters are known to
// hold none, so only the end can complete one.
bool completesFinalCode(std::string_view reply, std::size_t searchedBefore);

// True when the last final result code in `reply` is ERROR, verbal or numeric ("4").
bool endsInError(std::string_view reply);

// Waits, without reading the port, until more than 1.2 seconds have passed by the time of day,
// also across midnight.
void settle(Clock& clock);

}  // namespace korvex
