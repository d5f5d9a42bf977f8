#include "host/serial/tcp_connect.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <optional>
#include <string>

#include "host/process/posix_clock.h"
#include "host/serial/name_lookup.h"
#include "host/wait.h"
#include "text/diagnostics.h"

namespace korvex {

namespace {

bool isExhaustion(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM || error == ENOBUFS;
}

// 0 once connected; the system's reason otherwise.
int awaitConnected(int fd, SignalWatch& signals, Millis deadline) {
  const WaitEnd end = waitFor(fd, Awaited::output, signals, deadline);
  signals.check();
  if (end == WaitEnd::deadline) return ETIMEDOUT;
  int failure = 0;
  socklen_t length = sizeof failure;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0) return errno;
  return failure;
}

UniqueFd connectTo(const addrinfo& address, SignalWatch& signals, Millis deadline, int& failure) {
  UniqueFd socket(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                           address.ai_protocol));
  if (!socket) {
    if (isExhaustion(errno)) raiseHostFailure(HostReason{"a socket", errno, {}});
    failure = errno;
    return {};
  }
  if (connect(socket.get(), address.ai_addr, address.ai_addrlen) != 0) {
    // Interrupted, a non-blocking connect goes on in the background just as an unfinished one.
    if (errno != EINPROGRESS && errno != EINTR) {
      failure = errno;
      return {};
    }
    failure = awaitConnected(socket.get(), signals, deadline);
    // A reset is the end of a connection that was made: a server that turns a client away
    // at once (a busy port) may reset it before the connect is seen to finish. What the server
    // said before it is still to be read.
    if (failure == ECONNRESET) failure = 0;
    if (failure != 0) return {};
  }
  int on = 1;
  setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return socket;
}

}  // namespace

UniqueFd connectTcp(const NetworkAddress& address, SignalWatch& signals, Millis deadline,
                    HostReason& why) {
  const std::optional<std::uint16_t> port = portNumber(address.port);
  if (!port) {
    why.detail = diagnostic::invalidPort;
    return {};
  }
  NetworkAddress numbered = address;
  numbered.port = std::to_string(*port);
  const AddressList addresses = lookUpAddresses(numbered, signals, deadline, why);
  if (!addresses) return {};
  int failure = ETIMEDOUT;
  for (const addrinfo* each = addresses.get(); each != nullptr; each = each->ai_next) {
    if (monotonicNow() >= deadline) break;
    if (UniqueFd fd = connectTo(*each, signals, deadline, failure)) return fd;
  }
  why.systemError = failure;
  return {};
}

}  // namespace korvex
