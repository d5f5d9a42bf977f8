/*
 * Plays the server end of TCP connections on loopback for a test. TestServer listens from its
 * constructor on, and an accepted connection becomes a TestPeer that owns its socket. Accepting
 * and reading both wait through await, with a deadline on the monotonic clock, so a silent client
 * ends a read with what has come so far.
 */
#include "support/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "host/process/posix_clock.h"

namespace korvex {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("test server: " + what + ": " + std::strerror(errno));
}

// Waits for `events` on `fd` until `deadline`; false when it passed first.
bool await(int fd, short events, Millis deadline) {
  for (;;) {
    // Worked out afresh on each pass, so that a poll cut short by a signal does not stretch the
    // wait.
    const Millis left = deadline - monotonicNow();
    if (left.count() <= 0) return false;
    pollfd watch{fd, events, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) fail("poll");
  }
}

}  // namespace

void TestPeer::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error here instead of a SIGPIPE
    // that ends the test program.
    const ssize_t sent = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      fail("send");
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

std::string TestPeer::receive(std::size_t count, Millis within) {
  const Millis deadline = monotonicNow() + within;
  std::string received;
  while (received.size() < count && await(socket_.get(), POLLIN, deadline)) {
    char buffer[4096];
    // One read takes up to 4096 bytes whatever count is, so more than count can come back.
    const ssize_t got = recv(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) break;
    if (got > 0) received.append(buffer, static_cast<std::size_t>(got));
  }
  return received;
}

std::string TestPeer::receiveUntil(std::string_view marker, Millis within) {
  const Millis deadline = monotonicNow() + within;
  std::string received;
  // Searches all that has come, so a marker split between two reads is found.
  while (received.find(marker) == std::string::npos) {
    const std::string more = receive(1, deadline - monotonicNow());
    if (more.empty()) break;
    received += more;
  }
  return received;
}

std::string TestPeer::receiveToClose(Millis within) {
  // npos is a count no string reaches, which leaves the close, an error or the time limit to end
  // the read.
  return receive(std::string::npos, within);
}

void TestPeer::close(bool reset) {
  if (reset) {
    // Lingering for zero seconds makes the close drop the connection with a RST.
    const linger abort{1, 0};
    setsockopt(socket_.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  socket_.reset();
}

TestServer::TestServer() : listener_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is still 0 at bind, so the kernel picks a free one, which getsockname then writes
  // into address.
  if (!listener_ || bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener_.get(), 4) != 0 ||
      getsockname(listener_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    fail("listen");
  }
  port_ = ntohs(address.sin_port);
}

std::string TestServer::address(std::string_view scheme, std::string_view host) const {
  return std::string(scheme) + ":" + std::string(host) + ":" + std::to_string(port_);
}

TestPeer TestServer::accept(Millis within) {
  std::optional<TestPeer> peer = acceptWithin(within);
  if (!peer) throw std::runtime_error("test server: no connection came");
  return std::move(*peer);
}

std::optional<TestPeer> TestServer::acceptWithin(Millis within) {
  if (!await(listener_.get(), POLLIN, monotonicNow() + within)) return std::nullopt;
  UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (!peer) fail("accept");
  return TestPeer(std::move(peer));
}

std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int value : values) text.push_back(static_cast<char>(value));
  return text;
}

}  // namespace korvex
