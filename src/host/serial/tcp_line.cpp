#include "host/serial/tcp_line.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "host/process/posix_clock.h"
#include "host/serial/line_io.h"
#include "host/serial/tcp_connect.h"

namespace korvex {

std::unique_ptr<TcpLine> TcpLine::open(const NetworkAddress& address, SignalWatch& signals,
                                       HostReason& why) {
  UniqueFd socket = connectTcp(address, signals, monotonicNow() + connectBound, why);
  if (!socket && why.systemError == ETIMEDOUT) {
    why.systemError = 0;
    why.detail = "no connection within " + std::to_string(connectBound.count() / 1000) + " seconds";
  }
  if (!socket) return nullptr;
  return std::unique_ptr<TcpLine>(new TcpLine(std::move(socket)));
}

std::size_t TcpLine::read(std::span<std::uint8_t> into) {
  if (gone_ || into.empty()) return 0;
  for (;;) {
    const ssize_t count = recv(socket_.get(), into.data(), into.size(), MSG_DONTWAIT);
    if (count > 0) return static_cast<std::size_t>(count);
    if (count == 0) {
      gone_ = true;  // the peer closed
      return 0;
    }
    if (errno == EINTR) continue;
    if (!isMomentaryError(errno)) gone_ = true;
    return 0;
  }
}

std::size_t TcpLine::write(std::span<const std::uint8_t> bytes) {
  if (gone_) return bytes.size();
  if (bytes.empty()) return 0;
  for (;;) {
    const ssize_t count =
        send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno == EINTR) continue;
    if (isMomentaryError(errno)) return 0;
    gone_ = true;
    return bytes.size();
  }
}

LineStatus TcpLine::status() {
  if (gone_) return {};
  const short events = readyNow(socket_.get(), POLLIN | POLLOUT);
  if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) hangUpSeen();
  if (gone_) return {};
  LineStatus status;
  status.inputWaiting = inputPending(socket_.get()) > 0;
  status.roomToWrite = (events & POLLOUT) != 0;
  status.outputEmpty = !outputQueued();
  return status;
}

bool TcpLine::outputQueued() {
  return !gone_ && outputQueuedOn(socket_.get());
}

void TcpLine::hangUpSeen() {
  if (inputPending(socket_.get()) == 0) gone_ = true;
}

void TcpLine::discardInput() {
  std::uint8_t dropped[1024];
  for (int round = 0; round < 64 && read(dropped) > 0; ++round) {
  }
}

}  // namespace korvex
