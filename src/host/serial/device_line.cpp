#include "host/serial/device_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/serial/line_io.h"
#include "host/serial/raw_mode.h"
#include "text/diagnostics.h"

namespace korvex {

std::unique_ptr<DeviceLine> DeviceLine::open(const std::string& path,
                                             const std::string& lockDirectory,
                                             TerminalSettingsRegistry& terminals, HostReason& why) {
  struct stat found {};
  if (::stat(path.c_str(), &found) != 0) {
    why.systemError = errno;
    return nullptr;
  }
  if (!S_ISCHR(found.st_mode)) {
    why.detail = diagnostic::notACharacterDevice;
    return nullptr;
  }
  PortLocking locking = PortLocking::take(path, lockDirectory);
  if (locking.busy) {
    why.detail = locking.reason;
    return nullptr;
  }
  // Without O_NONBLOCK the open would wait for a carrier that is down now the call has ended.
  UniqueFd fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    why.systemError = errno;
    return nullptr;
  }
  // The name may have been given to something else between the look and the open.
  if (fstat(fd.get(), &found) != 0 || !S_ISCHR(found.st_mode)) {
    why.detail = diagnostic::notACharacterDevice;
    return nullptr;
  }
  // Under an ancestor's lock the line is the caller's, its exclusive mode included.
  ExclusiveUse exclusive;
  if (!locking.callersLine) {
    std::optional<ExclusiveUse> taken = ExclusiveUse::take(fd.get(), why.detail);
    if (!taken) return nullptr;
    exclusive = std::move(*taken);
  }
  if (!isatty(fd.get())) {
    return std::unique_ptr<DeviceLine>(
        new DeviceLine(std::move(locking.lock), std::move(fd), std::move(exclusive), std::nullopt));
  }
  std::optional<TerminalClaim> settings = terminals.claim(fd.get());
  if (!settings) {
    why.systemError = errno;
    return nullptr;
  }
  // From the settings found before the run, even where the run's console has changed them.
  if (!settings->set(rawLineSettings(settings->found()))) {
    why.systemError = errno;
    return nullptr;
  }
  std::unique_ptr<DeviceLine> line(new DeviceLine(std::move(locking.lock), std::move(fd),
                                                  std::move(exclusive), std::move(settings)));
  line->discardInput();
  return line;
}

DeviceLine::DeviceLine(PortLock lock, UniqueFd fd, ExclusiveUse exclusive,
                       std::optional<TerminalClaim> settings)
    : DescriptorLine(std::move(fd)),
      lock_(std::move(lock)),
      exclusive_(std::move(exclusive)),
      settings_(std::move(settings)) {}

DeviceLine::~DeviceLine() {
  if (isTerminal()) {
    settings_->release();
    // A line held back by flow control would otherwise make close() wait for it to drain.
    tcflush(fd(), TCOFLUSH);
  }
  exclusive_ = ExclusiveUse();
  closeDescriptor();
}

std::size_t DeviceLine::read(std::span<std::uint8_t> into) {
  if (gone() || into.empty()) return 0;
  for (;;) {
    const ssize_t count = ::read(fd(), into.data(), into.size());
    if (count > 0) return static_cast<std::size_t>(count);
    if (count == 0) {
      // A raw terminal reads 0 both when nothing is waiting and once it has been hung up.
      if (!isTerminal()) {
        markGone();
      } else if ((readyNow(fd(), POLLIN) & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        hangUpSeen();
      }
      return 0;
    }
    if (errno == EINTR) continue;
    if (!isMomentaryError(errno)) markGone();
    return 0;
  }
}

std::size_t DeviceLine::write(std::span<const std::uint8_t> bytes) {
  if (gone()) return bytes.size();
  if (bytes.empty()) return 0;
  for (;;) {
    const ssize_t count = ::write(fd(), bytes.data(), bytes.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno == EINTR) continue;
    if (isMomentaryError(errno)) return 0;
    markGone();
    return bytes.size();
  }
}

LineStatus DeviceLine::status() {
  LineStatus status = descriptorStatus(*this);
  if (gone()) return status;
  int modemLines = 0;
  status.carrier =
      isTerminal() && ioctl(fd(), TIOCMGET, &modemLines) == 0 && (modemLines & TIOCM_CAR) != 0;
  return status;
}

bool DeviceLine::outputQueued() {
  return !gone() && isTerminal() && outputQueuedOn(fd());
}

void DeviceLine::hangUpSeen() {
  if (inputPending(fd()) == 0) markGone();
}

void DeviceLine::discardInput() {
  if (gone()) return;
  if (isTerminal()) {
    tcflush(fd(), TCIFLUSH);
    return;
  }
  // A device that never runs dry (/dev/zero) is not read forever.
  std::uint8_t dropped[1024];
  for (int round = 0; round < 64 && read(dropped) > 0; ++round) {
  }
}

void DeviceLine::giveBack() {
  if (isTerminal()) settings_->suspend();
}

void DeviceLine::takeAgain() {
  if (isTerminal()) settings_->resume();
}

}  // namespace korvex
