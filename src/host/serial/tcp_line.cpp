#include "host/serial/tcp_line.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "host/process/posix_clock.h"
#include "host/serial/line_io.h"
#include "host/serial/tcp_connect.h"
#include "text/diagnostics.h"

namespace korvex {

std::unique_ptr<TcpLine> TcpLine::open(const NetworkAddress& address, SignalWatch& signals,
                                       HostReason& why) {
  UniqueFd socket = connectTcp(address, signals, monotonicNow() + connectBound, why);
  if (!socket && why.systemError == ETIMEDOUT) {
    why.systemError = 0;
    why.detail = std::string(diagnostic::noConnectionWithin) + " " +
                 std::to_string(connectBound.count() / 1000) + " seconds";
  }
  if (!socket) return nullptr;
  return std::unique_ptr<TcpLine>(new TcpLine(std::move(socket)));
}

std::size_t TcpLine::read(std::span<std::uint8_t> into) {
  if (gone() || into.empty()) return 0;
  for (;;) {
    const ssize_t count = recv(fd(), into.data(), into.size(), MSG_DONTWAIT);
    if (count > 0) {
      words_.heard({reinterpret_cast<const char*>(into.data()), static_cast<std::size_t>(count)});
      return static_cast<std::size_t>(count);
    }
    if (count == 0) {
      lost(0);  // the peer closed
      return 0;
    }
    if (errno == EINTR) continue;
    if (!isMomentaryError(errno)) lost(errno);
    return 0;
  }
}

std::size_t TcpLine::write(std::span<const std::uint8_t> bytes) {
  if (gone() || sendRefused_) return bytes.size();
  if (bytes.empty()) return 0;
  for (;;) {
    const ssize_t count = send(fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno == EINTR) continue;
    if (isMomentaryError(errno)) return 0;
    refused(errno);
    return bytes.size();
  }
}

LineStatus TcpLine::status() {
  return descriptorStatus(*this);
}

bool TcpLine::outputQueued() {
  return !gone() && outputQueuedOn(fd());
}

void TcpLine::hangUpSeen() {
  if (inputPending(fd()) != 0) return;
  // A reset is the connection's pending error; an orderly close leaves none.
  int error = 0;
  socklen_t length = sizeof error;
  getsockopt(fd(), SOL_SOCKET, SO_ERROR, &error, &length);
  lost(error);
}

std::optional<HostReason> TcpLine::goneReason() const {
  return goneReason(words_.lastLine());
}

std::optional<HostReason> TcpLine::goneReason(std::string_view serverWords) const {
  if (!gone()) return std::nullopt;
  if (goneError_ != 0 && goneError_ != ECONNRESET) return HostReason{{}, goneError_, {}};
  return HostReason{{}, 0, closedByServer(serverWords)};
}

void TcpLine::refused(int error) {
  // A server that turns a client away while the client's bytes are still unread resets the
  // connection; what it said before the reset is still to be read, and says why it went.
  sendRefused_ = true;
  refusedError_ = error;
  if (inputPending(fd()) == 0) lost(error);
}

void TcpLine::lost(int error) {
  markGone();
  if (sendRefused_) error = refusedError_;  // the socket's own error was taken by send()
  // Writing to a connection the peer has closed is the peer's close, not a fault of its own.
  goneError_ = error == EPIPE ? 0 : error;
}

}  // namespace korvex
