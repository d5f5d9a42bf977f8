/*
 * Holds a borrowed descriptor by flock and, on a terminal, by exclusive mode as well. take() gets
 * the flock first and then the mode, release() undoes them in the opposite order, and an fd_ of -1
 * marks an object with nothing to give back, such as one moved from.
 */
#include "host/serial/exclusive_use.h"
#include "text/diagnostics.h"

#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace korvex {

ExclusiveUse::ExclusiveUse(ExclusiveUse&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), modeSet_(std::exchange(other.modeSet_, false)) {}

ExclusiveUse& ExclusiveUse::operator=(ExclusiveUse&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    modeSet_ = std::exchange(other.modeSet_, false);
  }
  return *this;
}

ExclusiveUse::~ExclusiveUse() {
  release();
}

void ExclusiveUse::release() {
  if (fd_ < 0) return;
  if (modeSet_) ::ioctl(fd_, TIOCNXCL);
  ::flock(fd_, LOCK_UN);
  fd_ = -1;
  modeSet_ = false;
}

std::optional<ExclusiveUse> ExclusiveUse::take(int fd, std::string& why) {
  // Only EWOULDBLOCK means another holder; a device that cannot be locked at all is still taken.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    why = diagnostic::inUse;
    return std::nullopt;
  }
  if (!::isatty(fd)) return ExclusiveUse(fd, false);
  int exclusive = 0;
  if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) {
    ::flock(fd, LOCK_UN);
    why = diagnostic::inUseExclusive;
    return std::nullopt;
  }
  // If the mode cannot be set, the hold stands on the flock alone and release() leaves the mode
  // untouched.
  return ExclusiveUse(fd, ::ioctl(fd, TIOCEXCL) == 0);
}

}  // namespace korvex
