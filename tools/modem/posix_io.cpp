/*
 * Helpers for descriptors in non-blocking mode, where a full line is a normal result and not an
 * error. writeSome() tries once and leaves the waiting to its caller, while writeAllWithin() waits
 * in poll() itself and throws on failure or when time runs out.
 */
#include "posix_io.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace korvex::modem {

void throwErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void makeNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  // Adds to the flags already set, which a plain F_SETFL would clear.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) throwErrno("fcntl");
  if (::fcntl(fd, F_SETFD, FD_CLOEXEC) < 0) throwErrno("fcntl");
}

void writeAllWithin(int fd, std::string_view bytes, std::chrono::milliseconds limit) {
  using Clock = std::chrono::steady_clock;
  // Fixed once, so progress on some bytes doesn't extend the limit.
  const auto deadline = Clock::now() + limit;
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      throwErrno("write");
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) throw std::runtime_error("the line takes no more bytes");
    // The result of poll() isn't needed: after a timeout or a signal the loop tries the write
    // again and then checks the deadline.
    pollfd entry{fd, POLLOUT, 0};
    ::poll(&entry, 1, static_cast<int>(left.count()));
  }
}

}  // namespace korvex::modem

namespace korvex::modem {

std::optional<std::size_t> writeSome(int fd, std::string_view bytes) {
  ssize_t written = ::write(fd, bytes.data(), bytes.size());
  if (written >= 0) return static_cast<std::size_t>(written);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return std::nullopt;
}

}  // namespace korvex::modem
