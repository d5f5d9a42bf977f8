/*
 * Makes two kinds of IPv4 stream socket: a client's connected one, and one bound to a loopback
 * port that never listens. Each is owned by a UniqueFd from the start, so a throw on the way
 * closes it, and neither is passed on to a program started by exec.
 */
#include "support/loopback_tcp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cstdint>
#include <stdexcept>

#include "support/system_failure.h"

namespace korvex::support {

UniqueFd connectTcp(const std::string& address) {
  auto colon = address.rfind(':');
  auto host = address.substr(4, colon - 4);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<std::uint16_t>(std::stoi(address.substr(colon + 1))));
  if (::inet_pton(AF_INET, host.c_str(), &peer.sin_addr) != 1) {
    throw std::runtime_error("not an IPv4 address: " + host);
  }
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) fail("socket");
  // The socket is still blocking here, so a refusal shows as this call's error; it turns
  // non-blocking only once connected.
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&peer), sizeof peer) < 0) {
    fail("connect " + address);
  }
  int on = 1;
  ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) | O_NONBLOCK);
  return fd;
}

UniqueFd reserveLoopbackPort(std::uint16_t& number) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int on = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in `address` is still 0, so bind() picks a free one and getsockname() tells which.
  if (!fd || ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      ::bind(fd.get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    fail("reserving a port");
  }
  number = ntohs(address.sin_port);
  return fd;
}

}  // namespace korvex::support
