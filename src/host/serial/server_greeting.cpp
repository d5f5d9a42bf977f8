#include "host/serial/server_greeting.h"

#include <algorithm>

#include "host/process/posix_clock.h"
#include "host/wait.h"

namespace korvex {

void letServerGreet(Line& line, SignalWatch& signals, Millis deadline) {
  for (;;) {
    line.discardInput();
    if (line.gone()) return;
    // A server that never falls silent is done greeting at the bound all the same.
    if (monotonicNow() >= deadline) return;
    const Millis quietEnd = std::min(deadline, monotonicNow() + greetingQuiet);
    const WaitEnd end = waitFor(line.fd(), Awaited::input, signals, quietEnd);
    signals.check();
    if (end == WaitEnd::deadline) return;
    if (end == WaitEnd::hungUp) line.hangUpSeen();
  }
}

}  // namespace korvex
