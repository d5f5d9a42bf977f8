#include "host/serial/tcp_connect.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "host/poll_timeout.h"
#include "host/process/posix_clock.h"

namespace korvex {

namespace {

struct HostAndPort {
  std::string host;
  std::string port;
};

std::optional<HostAndPort> split(std::string_view text) {
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  const std::string_view port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  if (host.empty() || port.empty()) return std::nullopt;
  return HostAndPort{std::string(host), std::string(port)};
}

class OwnedSocket {
 public:
  explicit OwnedSocket(int fd) : fd_(fd) {}
  ~OwnedSocket() {
    if (fd_ >= 0) close(fd_);
  }
  OwnedSocket(const OwnedSocket&) = delete;
  OwnedSocket& operator=(const OwnedSocket&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool awaitConnected(int fd, SignalWatch& signals, Millis deadline) {
  for (;;) {
    const Millis left = deadline - monotonicNow();
    pollfd watch[2] = {{fd, POLLOUT, 0}, {signals.fd(), POLLIN, 0}};
    const int ready = poll(watch, 2, pollTimeoutFor(left));
    signals.check();
    if (ready < 0 && errno != EINTR) return false;
    if (ready > 0 && watch[0].revents != 0) {
      int failure = 0;
      socklen_t length = sizeof failure;
      return getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) == 0 && failure == 0;
    }
    if (left.count() <= 0) return false;
  }
}

int connectTo(const addrinfo& address, SignalWatch& signals, Millis deadline) {
  OwnedSocket socket(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                              address.ai_protocol));
  if (socket.get() < 0) return -1;
  if (connect(socket.get(), address.ai_addr, address.ai_addrlen) != 0) {
    // Interrupted, a non-blocking connect goes on in the background just as an unfinished one.
    if (errno != EINPROGRESS && errno != EINTR) return -1;
    if (!awaitConnected(socket.get(), signals, deadline)) return -1;
  }
  int on = 1;
  setsockopt(socket.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return socket.release();
}

}  // namespace

int connectTcp(std::string_view hostAndPort, SignalWatch& signals, Millis bound) {
  const auto parts = split(hostAndPort);
  if (!parts) return -1;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(parts->host.c_str(), parts->port.c_str(), &hints, &found) != 0) return -1;
  const std::unique_ptr<addrinfo, void (*)(addrinfo*)> addresses(found, freeaddrinfo);
  const Millis deadline = monotonicNow() + bound;
  for (const addrinfo* address = found; address != nullptr; address = address->ai_next) {
    if (monotonicNow() >= deadline) break;
    const int fd = connectTo(*address, signals, deadline);
    if (fd >= 0) return fd;
  }
  return -1;
}

}  // namespace korvex
