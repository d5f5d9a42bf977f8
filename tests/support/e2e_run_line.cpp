// Line settings taken and given through descriptors of the test's own.

#include "support/e2e_run_line.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace korvex::e2e {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::ceil<Millis>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(left, 0));
}

void apply(int fd, const termios& settings) {
  if (::tcsetattr(fd, TCSANOW, &settings) < 0) fail("tcsetattr");
}

std::string hex(unsigned long value) {
  char text[24];
  std::snprintf(text, sizeof text, "%#lx", value);
  return text;
}

}  // namespace

LineSettings settingsOf(int fd) {
  termios raw{};
  if (::tcgetattr(fd, &raw) < 0) fail("tcgetattr");
  LineSettings settings;
  settings.inputFlags = raw.c_iflag;
  settings.outputFlags = raw.c_oflag;
  settings.controlFlags = raw.c_cflag;
  settings.localFlags = raw.c_lflag;
  settings.discipline = raw.c_line;
  settings.controlCharacters.assign(reinterpret_cast<const char*>(raw.c_cc), NCCS);
  settings.inputSpeed = ::cfgetispeed(&raw);
  settings.outputSpeed = ::cfgetospeed(&raw);
  return settings;
}

std::string describe(const LineSettings& settings) {
  std::string text = "iflag " + hex(settings.inputFlags) + ", oflag " + hex(settings.outputFlags) +
                     ", cflag " + hex(settings.controlFlags) + ", lflag " +
                     hex(settings.localFlags) + ", line " + std::to_string(settings.discipline) +
                     ", speeds " + hex(settings.inputSpeed) + "/" + hex(settings.outputSpeed) +
                     ", cc";
  for (unsigned char character : settings.controlCharacters) text += " " + hex(character);
  return text;
}

termios cookedSerialSettings() {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) fail("posix_openpt");
  termios settings{};
  int slave = -1;
  if (::grantpt(master) == 0 && ::unlockpt(master) == 0) {
    slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  bool read = slave >= 0 && ::tcgetattr(slave, &settings) == 0;
  if (slave >= 0) ::close(slave);
  ::close(master);
  if (!read) fail("read the settings of a fresh pseudo-terminal");
  ::cfsetispeed(&settings, B9600);
  ::cfsetospeed(&settings, B9600);
  settings.c_cflag |= CRTSCTS;
  settings.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
  return settings;
}

LineSettingsWatch::LineSettingsWatch(const std::string& device)
    : fd_(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
  if (fd_ < 0) fail("open " + device);
  apply(fd_, cookedSerialSettings());
  before_ = settingsOf(fd_);
}

LineSettingsWatch::~LineSettingsWatch() {
  ::close(fd_);
}

OwnedPseudoTerminal::OwnedPseudoTerminal()
    : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
  if (master_ < 0) fail("posix_openpt");
  if (::grantpt(master_) < 0 || ::unlockpt(master_) < 0) {
    ::close(master_);
    fail("grantpt");
  }
  slavePath_ = ::ptsname(master_);
  slave_ = ::open(slavePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (slave_ < 0) {
    ::close(master_);
    fail("open " + slavePath_);
  }
  apply(slave_, cookedSerialSettings());
}

OwnedPseudoTerminal::~OwnedPseudoTerminal() {
  ::close(slave_);
  ::close(master_);
}

std::string OwnedPseudoTerminal::readUntil(std::string_view marker, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  std::size_t found;
  while ((found = buffer_.find(marker)) == std::string::npos) {
    pollfd entry{master_, POLLIN, 0};
    if (::poll(&entry, 1, msLeft(deadline)) <= 0) return std::exchange(buffer_, {});
    char chunk[4096];
    ssize_t count = ::read(master_, chunk, sizeof chunk);
    if (count > 0) buffer_.append(chunk, static_cast<std::size_t>(count));
    if (count < 0 && errno != EAGAIN && errno != EINTR) return std::exchange(buffer_, {});
  }
  std::string taken = buffer_.substr(0, found + marker.size());
  buffer_.erase(0, taken.size());
  return taken;
}

void OwnedPseudoTerminal::send(std::string_view bytes) {
  const auto deadline = Clock::now() + generousTimeout;
  while (!bytes.empty()) {
    ssize_t written = ::write(master_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno != EAGAIN && errno != EINTR) fail("write to the line");
    pollfd entry{master_, POLLOUT, 0};
    if (::poll(&entry, 1, msLeft(deadline)) <= 0) {
      throw std::runtime_error("the line takes nothing");
    }
  }
}

}  // namespace korvex::e2e
