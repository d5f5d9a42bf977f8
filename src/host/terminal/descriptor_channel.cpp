#include "host/terminal/descriptor_channel.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "host/process/posix_clock.h"
#include "host/wait.h"

namespace korvex {

namespace {

// A descriptor of its own for the same terminal or pipe, whose file status flags (O_NONBLOCK)
// are not shared with the caller's: setting them on the caller's would leave the shell's
// terminal non-blocking.
int ownNonBlockingDescriptor(int fd, const struct stat& status) {
  std::string path;
  if (isatty(fd)) {
    const char* name = ttyname(fd);
    if (name == nullptr) return -1;
    path = name;
  } else if (S_ISFIFO(status.st_mode)) {
    path = "/proc/self/fd/" + std::to_string(fd);
  } else {
    return -1;
  }
  return open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

}  // namespace

DescriptorChannel::DescriptorChannel(int fd, SignalWatch& signals)
    : fd_(fd), signals_(signals), kind_(Kind::inPieces) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return;
  if (S_ISREG(status.st_mode) || (S_ISCHR(status.st_mode) && !isatty(fd))) {
    kind_ = Kind::neverWaits;
    return;
  }
  own_.reset(ownNonBlockingDescriptor(fd, status));
  if (own_) {
    fd_ = own_.get();
    kind_ = Kind::ownNonBlocking;
  }
}

std::optional<std::size_t> DescriptorChannel::writeSome(std::string_view bytes) {
  if (kind_ == Kind::inPieces) {
    // Room for PIPE_BUF bytes is what poll() promises on a pipe; a write of that much fits. This
    // only looks: it never waits.
    pollfd room{fd_, POLLOUT, 0};
    if (poll(&room, 1, 0) != 1 || (room.revents & POLLOUT) == 0) return 0;
    bytes = bytes.substr(0, std::min<std::size_t>(bytes.size(), PIPE_BUF));
  }
  const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
  if (written >= 0) return static_cast<std::size_t>(written);
  // A signal (SIGTTOU for a write from the background) is the wait's to deal with: writing
  // again at once would only raise it again.
  if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) return 0;
  return std::nullopt;
}

OutputChannel::Readiness DescriptorChannel::waitWritable(Millis limit) {
  switch (waitFor(fd_, Awaited::output, signals_, monotonicNow() + limit)) {
    case WaitEnd::ready:
      return Readiness::writable;
    case WaitEnd::hungUp:
      return Readiness::closed;
    case WaitEnd::signal:
      return Readiness::interrupted;
    case WaitEnd::deadline:
      break;
  }
  return Readiness::timedOut;
}

}  // namespace korvex
