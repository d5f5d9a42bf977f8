/*
 * Opens a pseudo-terminal pair and moves bytes through its master. Reads gather in a buffer that
 * lasts between calls, so text after one marker is there for the next readUntil(). The master is
 * non-blocking; poll() does the waiting, and a read or write that finds nothing to do goes round
 * again.
 */
#include "support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "support/system_failure.h"

namespace korvex::support {

PseudoTerminal::PseudoTerminal()
    : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
  if (!master_) fail("posix_openpt");
  // The slave cannot be opened until it is unlocked, so this comes before its open().
  if (::grantpt(master_.get()) < 0 || ::unlockpt(master_.get()) < 0) fail("grantpt");
  const char* name = ::ptsname(master_.get());
  if (name == nullptr) fail("ptsname");
  // ptsname() may use the same storage for its next answer, so the name is copied here.
  slavePath_ = name;
  slave_.reset(::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave_) fail("open " + slavePath_);
}

void PseudoTerminal::setWindowSize(unsigned short rows, unsigned short columns) {
  winsize size{rows, columns, 0, 0};
  if (::ioctl(master_.get(), TIOCSWINSZ, &size) < 0) fail("TIOCSWINSZ");
}

std::string PseudoTerminal::readUntil(std::string_view marker, Millis timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  std::size_t found;
  // The whole buffer is searched each time, as a marker may be split over two reads or be left
  // from an earlier call.
  while ((found = received_.find(marker)) == std::string::npos) {
    pollfd entry{master_.get(), POLLIN, 0};
    // Hands over what came and empties the buffer, so the next call does not see it again.
    if (::poll(&entry, 1, pollTimeoutUntil(deadline)) <= 0) return std::exchange(received_, {});
    char chunk[4096];
    ssize_t count = ::read(master_.get(), chunk, sizeof chunk);
    if (count > 0) {
      received_.append(chunk, static_cast<std::size_t>(count));
    } else if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
      // EIO: no descriptor of the slave is open any more.
      return std::exchange(received_, {});
    }
  }
  std::string taken = received_.substr(0, found + marker.size());
  // With "OK\r\nREADY" and the marker "\r\n", four bytes are taken and "READY" stays.
  received_.erase(0, taken.size());
  return taken;
}

bool PseudoTerminal::writeAll(std::string_view bytes, Millis stall) {
  while (!bytes.empty()) {
    pollfd entry{master_.get(), POLLOUT, 0};
    // The wait starts afresh for each piece, so `stall` bounds a pause and not the whole write.
    if (::poll(&entry, 1, static_cast<int>(stall.count())) != 1) return false;
    ssize_t written = ::write(master_.get(), bytes.data(), bytes.size());
    if (written > 0) {
      // The line may take only part of the bytes; the rest is offered in the next round.
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written == 0 || (errno != EAGAIN && errno != EINTR)) {
      return false;
    }
  }
  return true;
}

}  // namespace korvex::support
