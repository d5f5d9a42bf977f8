/*
 * Opens a network line and tries again when the server accepts a connection and then drops it. A
 * line that could not be opened at all ends the attempts at once, with the reason left in why by
 * that try. A line found gone after the greeting is closed, and a new try follows a pause as long
 * as it would start within the patience.
 */
#include "host/serial/network_open.h"

#include "host/process/posix_clock.h"
#include "host/serial/server_greeting.h"
#include "host/serial/tcp_line.h"
#include "host/serial/telnet_line.h"
#include "host/wait.h"
#include "text/diagnostics.h"

namespace korvex {

namespace {

// One try: connected, negotiated and greeted within the connect bound; the line may have gone
// meanwhile.
std::unique_ptr<Line> tryOnce(const NetworkAddress& address, SignalWatch& signals,
                              HostReason& why) {
  // Fixed before connecting, so the wait for the greeting gets only what the connection has left
  // of the bound.
  const Millis bound = monotonicNow() + TcpLine::connectBound;
  std::unique_ptr<Line> line;
  if (address.protocol == NetworkProtocol::tcp) {
    line = TcpLine::open(address, signals, why);
  } else {
    line = TelnetLine::open(address, signals, why);
  }
  if (line) letServerGreet(*line, signals, bound);
  return line;
}

}  // namespace

std::unique_ptr<Line> openNetworkLine(const NetworkAddress& address, SignalWatch& signals,
                                      HostReason& why) {
  const Millis lastTry = monotonicNow() + refusalPatience;
  for (;;) {
    why = HostReason{};
    std::unique_ptr<Line> line = tryOnce(address, signals, why);
    if (!line) return nullptr;
    if (!line->gone()) return line;
    // The reason is read from the line, so this comes before the reset.
    why = line->goneReason().value_or(HostReason{{}, 0, std::string(diagnostic::closedByServer)});
    line.reset();
    const Millis next = monotonicNow() + refusalPause;
    if (next > lastTry) return nullptr;
    sleepUntil(signals, next);
  }
}

}  // namespace korvex
