/*
 * Prepares descriptors for non-blocking use and writes to them. writeSome() makes a single
 * attempt, and writeAllWithin() repeats it, waiting for room between attempts.
 */
#include "modem/host/line_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/process/posix_clock.h"
#include "host/wait.h"
#include "text/run_error.h"

namespace korvex::modem {

void raiseSystemFailure(std::string subject) {
  // Copied before anything else runs, since later calls may overwrite errno.
  const int number = errno;
  raiseHostFailure(HostReason{std::move(subject), number, {}});
}

void makeNonBlocking(int fd) {
  // The present flags are read first so that O_NONBLOCK is added to them and replaces none.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) raiseSystemFailure("fcntl");
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) < 0) raiseSystemFailure("fcntl");
}

void writeAllWithin(int fd, std::string_view bytes, std::chrono::milliseconds limit,
                    SignalWatch& signals) {
  // Fixed once, so a reader that takes a few bytes at a time can't stretch the limit.
  const Millis deadline = monotonicNow() + limit;
  bool hungUp = false;
  while (!bytes.empty()) {
    const std::optional<std::size_t> written = writeSome(fd, bytes);
    if (!written) raiseSystemFailure("write");
    bytes.remove_prefix(*written);
    // After progress the next write is tried at once; only a write that took nothing leads to a
    // wait.
    if (bytes.empty() || *written > 0) continue;
    if (hungUp) raiseHostFailure(HostReason{"the line", 0, "hung up"});
    switch (waitFor(fd, Awaited::output, signals, deadline)) {
      case WaitEnd::ready:
        break;
      case WaitEnd::hungUp:  // the next write tells how, unless it takes nothing either
        hungUp = true;
        break;
      case WaitEnd::signal:
        signals.check();
        break;
      case WaitEnd::deadline:
        raiseHostFailure(HostReason{"the line", 0, "takes no more bytes"});
    }
  }
}

std::optional<std::size_t> writeSome(int fd, std::string_view bytes) {
  const ssize_t written = ::write(fd, bytes.data(), bytes.size());
  if (written >= 0) return static_cast<std::size_t>(written);
  // An interrupted write counts as 0 bytes taken, so the caller tries again and doesn't take the
  // peer for gone.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return std::nullopt;
}

}  // namespace korvex::modem
