/*
 * Listens on the loopback address, hands out client connections and offers two ways to end one:
 * abruptly with a reset, or gently by waiting for the peer to close.
 */
#include "tcp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>

namespace korvex::modem {

TcpListener::TcpListener(int port) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (!socket_) throwErrno("socket");
  int on = 1;
  ::setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
    throwErrno("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  if (::listen(socket_.get(), 4) < 0) throwErrno("listen");
  // Port 0 lets the system choose, so the real port is read back from the bound socket.
  socklen_t length = sizeof address;
  if (::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) < 0) {
    throwErrno("getsockname");
  }
  port_ = ntohs(address.sin_port);
  makeNonBlocking(socket_.get());
}

UniqueFd TcpListener::accept() {
  UniqueFd client(::accept(socket_.get(), nullptr, nullptr));
  // Empty when no client is waiting, as the listening socket doesn't block, or when accept()
  // fails.
  if (!client) return client;
  makeNonBlocking(client.get());
  // Without this, small writes could be held back and merged while earlier ones await
  // acknowledgement.
  int on = 1;
  ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return client;
}

void resetConnection(UniqueFd connection) {
  // A linger time of zero makes the close send a reset and drop unsent data; it happens when the
  // by-value parameter is destroyed.
  linger abortive{1, 0};
  ::setsockopt(connection.get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

void closeAfterPeer(UniqueFd connection, int signalFd, std::chrono::milliseconds bound) {
  using Clock = std::chrono::steady_clock;
  ::shutdown(connection.get(), SHUT_WR);
  const auto deadline = Clock::now() + bound;
  while (true) {
    // Rounds up, so with 0.4 ms left it still waits instead of returning early.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return;
    std::array<pollfd, 2> watched{{{signalFd, POLLIN, 0}, {connection.get(), POLLIN, 0}}};
    if (::poll(watched.data(), watched.size(), static_cast<int>(left.count())) < 0 &&
        errno != EINTR) {
      return;
    }
    if (watched[0].revents != 0) return;
    // Covers a timeout and an interrupted poll(), which leave revents at 0.
    if (watched[1].revents == 0) continue;
    char buffer[512];
    // Input is read only to be discarded; closing with unread bytes can cause a reset that costs
    // the peer the last output.
    ssize_t count = ::read(connection.get(), buffer, sizeof buffer);
    if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) return;
  }
}

// A failed query counts as nothing outstanding.
int unacknowledged(int fd) {
  int count = 0;
  if (::ioctl(fd, TIOCOUTQ, &count) < 0) return 0;
  return count;
}

}  // namespace korvex::modem
