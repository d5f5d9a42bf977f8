/*
 * Sets up a pseudo-terminal or a loopback TCP port, runs sessions on it and turns each session's
 * end into what happens to the line and to the process. The recorders and the command budget are
 * made once per run, so over TCP they carry on from one client to the next, while codec and
 * session are new for each connection.
 */
#include "modem/host/serve.h"

#include <iostream>
#include <memory>

#include "host/wait.h"
#include "modem/host/pseudo_terminal.h"
#include "modem/host/session.h"
#include "modem/host/tcp_listener.h"
#include "modem/telnet_server_side.h"

namespace korvex::modem {
namespace {

// The pending bytes go into a line nobody reads yet; they must fit its buffer.
constexpr std::chrono::milliseconds pendingBound{2000};
// How long a busy port waits for its client to go after telling it so.
constexpr std::chrono::milliseconds busyLinger{2000};

// std::endl flushes, so a program reading this through a pipe gets the device name at once.
void announce(const std::string& device) {
  std::cout << device << std::endl;
}

std::string tcpDevice(const Options& options, int port) {
  std::string scheme = options.rfc2217 ? "rfc2217:" : options.telnet ? "telnet:" : "tcp:";
  return scheme + "127.0.0.1:" + std::to_string(port);
}

std::unique_ptr<LineCodec> codecFor(const Options& options) {
  if (options.telnet) return std::make_unique<TelnetServerSide>(options.rfc2217);
  return std::make_unique<PlainLine>();
}

// Waits for a client or a signal; false for the signal.
bool awaitClient(const TcpListener& listener, SignalWatch& signals) {
  return waitFor(listener.fd(), Awaited::input, signals, noDeadline) != WaitEnd::signal;
}

}  // namespace

int servePseudoTerminal(const Options& options, SignalWatch& signals) {
  PseudoTerminal line;
  // Written before the device is announced, so a client that waits for the name finds these bytes
  // already in the line.
  writeAllWithin(line.masterFd(), options.pending, pendingBound, signals);
  Recorder recorder(options.recordPath);
  Recorder rawRecorder(options.recordRawPath);
  CommandBudget budget(options.exitAfter);
  PlainLine codec;
  announce(line.slavePath());
  Session session(line.masterFd(), {options, recorder, rawRecorder, codec, budget, signals,
                                    [&line] { return line.unread() == 0; }});
  SessionEnd end = session.run();
  line.hangUp();
  // The line holds a slave descriptor of its own, so a client's close doesn't end the session;
  // clientGone is therefore reported as a failure.
  return end == SessionEnd::clientGone ? 1 : 0;
}

int serveTcp(const Options& options, SignalWatch& signals) {
  // Without a given port, 0 lets the system pick a free one, which listener.port() then tells.
  TcpListener listener(options.tcpPort.value_or(0));
  Recorder recorder(options.recordPath);
  Recorder rawRecorder(options.recordRawPath);
  CommandBudget budget(options.exitAfter);
  announce(tcpDevice(options, listener.port()));
  while (awaitClient(listener, signals)) {
    UniqueFd client = listener.accept();
    // The client may have left between the wait and the accept; the next one is awaited.
    if (!client) continue;
    auto codec = codecFor(options);
    std::string greeting = codec->greeting() + codec->send(options.banner);
    if (options.busy) {
      writeAllWithin(client.get(), greeting + codec->send(*options.busy), pendingBound, signals);
      // A client turned away gets no session, so it spends nothing of the command budget.
      closeAfterPeer(std::move(client), signals, busyLinger);
      continue;
    }
    writeAllWithin(client.get(), greeting + codec->send(options.pending), pendingBound, signals);
    // A plain copy for the session and its drained check; `client` stays the owner and must
    // outlive both.
    int fd = client.get();
    Session session(fd, {options, recorder, rawRecorder, *codec, budget, signals,
                         [fd] { return unacknowledged(fd) == 0; }});
    switch (session.run()) {
      case SessionEnd::clientGone:
        break;
      case SessionEnd::hungUp:
        // Drops this connection only. The loop then waits for the next client, as it does after
        // clientGone.
        resetConnection(std::move(client));
        break;
      case SessionEnd::finished:
      case SessionEnd::interrupted:
        return 0;
    }
  }
  return 0;
}

}  // namespace korvex::modem
