#include "host/serial/posix_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "host/serial/raw_mode.h"
#include "host/serial/tcp_connect.h"

namespace korvex {

namespace {

constexpr std::string_view kTcpPrefix = "tcp:";

// Errors that only say "not now"; every other one means the device is no longer there.
bool isMomentary(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR || error == ENOBUFS ||
         error == ENOMEM;
}

}  // namespace

std::unique_ptr<PosixLine> PosixLine::open(const std::string& device, SignalWatch& signals) {
  if (device.starts_with(kTcpPrefix)) {
    const int fd =
        connectTcp(std::string_view(device).substr(kTcpPrefix.size()), signals, connectBound);
    if (fd < 0) return nullptr;
    return std::unique_ptr<PosixLine>(new PosixLine(fd, Kind::socket, std::nullopt));
  }
  if (device.empty()) return nullptr;
  // Without O_NONBLOCK the open would wait for a carrier that is down now the call has ended.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  if (!isatty(fd)) return std::unique_ptr<PosixLine>(new PosixLine(fd, Kind::stream, std::nullopt));
  termios found{};
  if (tcgetattr(fd, &found) != 0) {
    close(fd);
    return nullptr;
  }
  const termios raw = rawLineSettings(found);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    tcsetattr(fd, TCSANOW, &found);
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<PosixLine>(new PosixLine(fd, Kind::serial, found));
}

PosixLine::PosixLine(int fd, Kind kind, std::optional<termios> found)
    : fd_(fd), kind_(kind), found_(found) {}

PosixLine::~PosixLine() {
  if (found_) {
    tcsetattr(fd_, TCSANOW, &*found_);
    // A line held back by flow control would otherwise make close() wait for it to drain.
    tcflush(fd_, TCOFLUSH);
  }
  close(fd_);
}

std::size_t PosixLine::read(std::span<std::uint8_t> into) {
  if (gone_ || into.empty()) return 0;
  for (;;) {
    const ssize_t count = kind_ == Kind::socket ? recv(fd_, into.data(), into.size(), MSG_DONTWAIT)
                                                : ::read(fd_, into.data(), into.size());
    if (count > 0) return static_cast<std::size_t>(count);
    if (count == 0) {
      // A raw tty reads 0 both when nothing is waiting and once it has been hung up.
      if (kind_ == Kind::serial) {
        notice(pollNow(POLLIN));
      } else {
        gone_ = true;
      }
      return 0;
    }
    if (errno == EINTR) continue;
    if (!isMomentary(errno)) gone_ = true;
    return 0;
  }
}

std::size_t PosixLine::write(std::span<const std::uint8_t> bytes) {
  if (gone_) return bytes.size();
  if (bytes.empty()) return 0;
  for (;;) {
    const ssize_t count = kind_ == Kind::socket
                              ? send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                              : ::write(fd_, bytes.data(), bytes.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno == EINTR) continue;
    if (isMomentary(errno)) return 0;
    gone_ = true;
    return bytes.size();
  }
}

LineStatus PosixLine::status() {
  if (gone_) return {};
  const short events = pollNow(POLLIN | POLLOUT);
  notice(events);
  if (gone_) return {};
  LineStatus status;
  status.inputWaiting = inputPending() > 0;
  status.roomToWrite = (events & POLLOUT) != 0;
  status.outputEmpty = !outputQueued();
  int modemLines = 0;
  status.carrier =
      kind_ == Kind::serial && ioctl(fd_, TIOCMGET, &modemLines) == 0 && (modemLines & TIOCM_CAR);
  return status;
}

bool PosixLine::outputQueued() {
  if (gone_ || kind_ == Kind::stream) return false;
  // On Linux the same request answers for a TCP socket (SIOCOUTQ): bytes not yet acknowledged.
  int queued = 0;
  return ioctl(fd_, TIOCOUTQ, &queued) == 0 && queued > 0;
}

void PosixLine::notice(short events) {
  if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0 && inputPending() == 0) gone_ = true;
}

std::size_t PosixLine::inputPending() const {
  int pending = 0;
  if (ioctl(fd_, FIONREAD, &pending) != 0 || pending < 0) return 0;
  return static_cast<std::size_t>(pending);
}

short PosixLine::pollNow(short events) {
  pollfd watch{fd_, events, 0};
  return poll(&watch, 1, 0) > 0 ? watch.revents : 0;
}

}  // namespace korvex
