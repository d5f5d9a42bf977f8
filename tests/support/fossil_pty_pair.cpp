#include "support/fossil_pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "host/process/posix_clock.h"

namespace korvex {

namespace {

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + " failed: errno " + std::to_string(errno));
}

}  // namespace

FossilPtyPair::FossilPtyPair() {
  master_.reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master_) fail("posix_openpt");
  if (grantpt(master_.get()) != 0 || unlockpt(master_.get()) != 0) fail("grantpt/unlockpt");
  const char* name = ptsname(master_.get());
  if (name == nullptr) fail("ptsname");
  slavePath_ = name;
  probe_.reset(open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!probe_) fail("opening the slave");
}

termios FossilPtyPair::slaveSettings() const {
  termios settings{};
  if (tcgetattr(probe_.get(), &settings) != 0) fail("tcgetattr");
  return settings;
}

void FossilPtyPair::setSlaveSettings(const termios& settings) {
  if (tcsetattr(probe_.get(), TCSANOW, &settings) != 0) fail("tcsetattr");
}

void FossilPtyPair::writeToSlave(std::string_view bytes) {
  while (!bytes.empty()) {
    pollfd watch{master_.get(), POLLOUT, 0};
    if (poll(&watch, 1, 10'000) != 1) fail("waiting for room on the master");
    const ssize_t count = write(master_.get(), bytes.data(), bytes.size());
    if (count < 0 && errno != EINTR && errno != EAGAIN) fail("writing the master");
    if (count > 0) bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

std::string FossilPtyPair::readFromSlave(std::size_t count, Millis within) {
  const Millis deadline = monotonicNow() + within;
  std::string received;
  while (received.size() < count) {
    const Millis left = deadline - monotonicNow();
    if (left.count() <= 0) break;
    pollfd watch{master_.get(), POLLIN, 0};
    if (poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t got = read(master_.get(), buffer, sizeof buffer);
    if (got > 0) received.append(buffer, static_cast<std::size_t>(got));
    if (got < 0 && errno != EINTR && errno != EAGAIN) break;
  }
  return received;
}

void FossilPtyPair::closeMaster() {
  master_.reset();
}

}  // namespace korvex
