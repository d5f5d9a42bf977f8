#include "host/serial/device_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "host/serial/line_io.h"
#include "host/serial/raw_mode.h"

namespace korvex {

std::unique_ptr<DeviceLine> DeviceLine::open(const std::string& path) {
  // Without O_NONBLOCK the open would wait for a carrier that is down now the call has ended.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return nullptr;
  if (!isatty(fd.get())) return std::unique_ptr<DeviceLine>(new DeviceLine(std::move(fd), {}));
  termios found{};
  if (tcgetattr(fd.get(), &found) != 0) return nullptr;
  const termios raw = rawLineSettings(found);
  if (tcsetattr(fd.get(), TCSANOW, &raw) != 0) {
    tcsetattr(fd.get(), TCSANOW, &found);
    return nullptr;
  }
  return std::unique_ptr<DeviceLine>(new DeviceLine(std::move(fd), found));
}

DeviceLine::DeviceLine(UniqueFd fd, std::optional<termios> found)
    : fd_(std::move(fd)), found_(found) {}

DeviceLine::~DeviceLine() {
  if (found_) {
    tcsetattr(fd_.get(), TCSANOW, &*found_);
    // A line held back by flow control would otherwise make close() wait for it to drain.
    tcflush(fd_.get(), TCOFLUSH);
  }
}

std::size_t DeviceLine::read(std::span<std::uint8_t> into) {
  if (gone_ || into.empty()) return 0;
  for (;;) {
    const ssize_t count = ::read(fd_.get(), into.data(), into.size());
    if (count > 0) return static_cast<std::size_t>(count);
    if (count == 0) {
      // A raw terminal reads 0 both when nothing is waiting and once it has been hung up.
      if (!found_) {
        gone_ = true;
      } else if ((readyNow(fd_.get(), POLLIN) & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        hangUpSeen();
      }
      return 0;
    }
    if (errno == EINTR) continue;
    if (!isMomentaryError(errno)) gone_ = true;
    return 0;
  }
}

std::size_t DeviceLine::write(std::span<const std::uint8_t> bytes) {
  if (gone_) return bytes.size();
  if (bytes.empty()) return 0;
  for (;;) {
    const ssize_t count = ::write(fd_.get(), bytes.data(), bytes.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno == EINTR) continue;
    if (isMomentaryError(errno)) return 0;
    gone_ = true;
    return bytes.size();
  }
}

LineStatus DeviceLine::status() {
  if (gone_) return {};
  const short events = readyNow(fd_.get(), POLLIN | POLLOUT);
  if ((events & (POLLHUP | POLLERR | POLLNVAL)) != 0) hangUpSeen();
  if (gone_) return {};
  LineStatus status;
  status.inputWaiting = inputPending(fd_.get()) > 0;
  status.roomToWrite = (events & POLLOUT) != 0;
  status.outputEmpty = !outputQueued();
  int modemLines = 0;
  status.carrier =
      found_ && ioctl(fd_.get(), TIOCMGET, &modemLines) == 0 && (modemLines & TIOCM_CAR) != 0;
  return status;
}

bool DeviceLine::outputQueued() {
  return !gone_ && found_ && outputQueuedOn(fd_.get());
}

void DeviceLine::hangUpSeen() {
  if (inputPending(fd_.get()) == 0) gone_ = true;
}

}  // namespace korvex
