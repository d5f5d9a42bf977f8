/*
 * Opens a pseudo-terminal master and exchanges bytes with whoever opens the slave path, with every
 * wait bounded by poll. Input gathers in received_, which carries unread bytes from one readUntil
 * call to the next.
 */
#include "pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace korvex::bench {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kWriteStallMs = 1000;

}  // namespace

PseudoTerminal::PseudoTerminal() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) throw std::runtime_error("posix_openpt failed");
  const char* name = nullptr;
  if (grantpt(master_) != 0 || unlockpt(master_) != 0 || (name = ptsname(master_)) == nullptr) {
    // The destructor does not run when the constructor throws, so the master is closed here.
    close(master_);
    throw std::runtime_error("cannot unlock the pseudo-terminal");
  }
  slavePath_ = name;
}

PseudoTerminal::~PseudoTerminal() {
  close(master_);
}

bool PseudoTerminal::readUntil(std::string_view marker, std::chrono::milliseconds timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  for (;;) {
    if (std::size_t at = received_.find(marker); at != std::string::npos) {
      // Drops the marker and what came before it; bytes after it stay for the next call.
      received_.erase(0, at + marker.size());
      return true;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) return false;
    pollfd watch{master_, POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[512];
    const ssize_t got = read(master_, buffer, sizeof buffer);
    if (got > 0) received_.append(buffer, static_cast<std::size_t>(got));
    // EIO: no slave is open just now; the loop waits out the time-out.
    if (got < 0 && errno == EIO) poll(nullptr, 0, 10);
  }
}

bool PseudoTerminal::writeAll(std::string_view bytes) {
  while (!bytes.empty()) {
    pollfd watch{master_, POLLOUT, 0};
    // The limit applies to each wait and starts afresh after every partial write, so a long text
    // may take longer in total.
    if (poll(&watch, 1, kWriteStallMs) != 1) return false;
    const ssize_t count = write(master_, bytes.data(), bytes.size());
    if (count < 0 && errno != EINTR && errno != EAGAIN) return false;
    if (count > 0) bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

}  // namespace korvex::bench
