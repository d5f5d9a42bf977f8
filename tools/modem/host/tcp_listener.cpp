/*
 * Accepts clients on the loopback address and offers two ways to part from them: an abrupt reset,
 * or a close that first lets the peer read what was sent. unacknowledged() tells a session when
 * its output has arrived.
 */
#include "modem/host/tcp_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "host/process/posix_clock.h"
#include "host/wait.h"

namespace korvex::modem {

TcpListener::TcpListener(int port) : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (!socket_) raiseSystemFailure("socket");
  // With SO_REUSEADDR a new run can bind a port whose earlier connections still linger in
  // TIME_WAIT.
  int on = 1;
  ::setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) < 0) {
    raiseSystemFailure("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  if (::listen(socket_.get(), 4) < 0) raiseSystemFailure("listen");
  // Asked back from the system because port 0 is replaced by a free port at bind.
  socklen_t length = sizeof address;
  if (::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) < 0) {
    raiseSystemFailure("getsockname");
  }
  port_ = ntohs(address.sin_port);
  // Keeps accept() from blocking when a client that woke the wait has already left.
  makeNonBlocking(socket_.get());
}

UniqueFd TcpListener::accept() {
  UniqueFd client(::accept(socket_.get(), nullptr, nullptr));
  if (!client) return client;
  makeNonBlocking(client.get());
  // TCP_NODELAY sends small pieces at once instead of holding them back to be joined with later
  // ones.
  int on = 1;
  ::setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return client;
}

void resetConnection(UniqueFd connection) {
  // Lingering for zero seconds makes the close at the end of this function send a reset and
  // discard unsent bytes.
  linger abortive{1, 0};
  ::setsockopt(connection.get(), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
}

// Ends the sending side first, then reads and discards input until the peer closes, a signal comes
// or the time is up. Closing with input unread could cause a reset that costs the peer the last
// message.
void closeAfterPeer(UniqueFd connection, SignalWatch& signals, std::chrono::milliseconds bound) {
  ::shutdown(connection.get(), SHUT_WR);
  const Millis deadline = monotonicNow() + bound;
  while (waitFor(connection.get(), Awaited::input, signals, deadline) == WaitEnd::ready) {
    char buffer[512];
    const ssize_t count = ::read(connection.get(), buffer, sizeof buffer);
    if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) return;
  }
}

// Counts bytes the peer's system hasn't acknowledged, which says nothing of whether its program
// has read them. A failed query counts as 0, so draining doesn't wait on a broken socket.
int unacknowledged(int fd) {
  int count = 0;
  if (::ioctl(fd, TIOCOUTQ, &count) < 0) return 0;
  return count;
}

}  // namespace korvex::modem
