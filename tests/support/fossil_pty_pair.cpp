/*
 * Plays the far end of a serial line over a pseudo-terminal. Data pass through the master, while
 * settings are read and set through the held slave descriptor, which works because they belong to
 * the terminal and not to one open of it.
 */
#include "support/fossil_pty_pair.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "host/process/posix_clock.h"
#include "support/system_failure.h"

namespace korvex {

namespace {

// Bounds each wait for room, not the whole write, since writeAll() starts it anew for every piece.
constexpr Millis kRoomBound{10'000};

}  // namespace

FossilPtyPair::FossilPtyPair() = default;

termios FossilPtyPair::slaveSettings() const {
  termios settings{};
  if (tcgetattr(pty_.slave(), &settings) != 0) support::fail("tcgetattr");
  return settings;
}

void FossilPtyPair::setSlaveSettings(const termios& settings) {
  // TCSANOW applies the settings at once, without waiting for output or dropping queued input.
  if (tcsetattr(pty_.slave(), TCSANOW, &settings) != 0) support::fail("tcsetattr");
}

void FossilPtyPair::writeToSlave(std::string_view bytes) {
  if (!pty_.writeAll(bytes, kRoomBound)) support::fail("writing the master");
}

std::string FossilPtyPair::readFromSlave(std::size_t count, Millis within) {
  const Millis deadline = monotonicNow() + within;
  std::string received;
  while (received.size() < count) {
    const Millis left = deadline - monotonicNow();
    if (left.count() <= 0) break;
    pollfd watch{pty_.master(), POLLIN, 0};
    // A time-out or an interrupted poll goes back to the top, where the time left is worked out
    // again.
    if (poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t got = read(pty_.master(), buffer, sizeof buffer);
    if (got > 0) received.append(buffer, static_cast<std::size_t>(got));
    if (got < 0 && errno != EINTR && errno != EAGAIN) break;
  }
  return received;
}

void FossilPtyPair::closeMaster() {
  // The descriptor handed over is kept by nobody, so it closes at the end of this statement.
  pty_.takeMaster();
}

}  // namespace korvex
