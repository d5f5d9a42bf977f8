#include "host/serial/tcp_connect.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <memory>

#include "host/process/posix_clock.h"
#include "host/wait.h"

namespace korvex {

namespace {

bool awaitConnected(int fd, SignalWatch& signals, Millis deadline) {
  const WaitEnd end = waitFor(fd, Awaited::output, signals, deadline);
  signals.check();
  if (end == WaitEnd::deadline) return false;
  int failure = 0;
  socklen_t length = sizeof failure;
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) == 0 && failure == 0;
}

UniqueFd connectTo(const addrinfo& address, SignalWatch& signals, Millis deadline) {
  UniqueFd socket(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                           address.ai_protocol));
  if (!socket) return {};
  if (connect(socket.get(), address.ai_addr, address.ai_addrlen) != 0) {
    // Interrupted, a non-blocking connect goes on in the background just as an unfinished one.
    if (errno != EINPROGRESS && errno != EINTR) return {};
    if (!awaitConnected(socket.get(), signals, deadline)) return {};
  }
  int on = 1;
  setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return socket;
}

}  // namespace

UniqueFd connectTcp(const NetworkAddress& address, SignalWatch& signals, Millis bound) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found) != 0) return {};
  const std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, freeaddrinfo);
  const Millis deadline = monotonicNow() + bound;
  for (const addrinfo* each = found; each != nullptr; each = each->ai_next) {
    if (monotonicNow() >= deadline) break;
    if (UniqueFd fd = connectTo(*each, signals, deadline)) return fd;
  }
  return {};
}

}  // namespace korvex
