// Line settings taken and given through descriptors of the test's own.

#include "support/e2e_run_line.h"

#include <fcntl.h>

#include <cstdio>
#include <stdexcept>

#include "support/system_failure.h"

namespace korvex::e2e {
namespace {

using support::fail;

// TCSANOW changes the line at once, without waiting for pending output or discarding input.
void apply(int fd, const termios& settings) {
  if (::tcsetattr(fd, TCSANOW, &settings) < 0) fail("tcsetattr");
}

std::string hex(unsigned long value) {
  // Room for the longest 64-bit value: "0x", 16 digits and the closing NUL make 19 bytes.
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
  // The length is given because control characters may be NUL, which would cut a plain C string
  // short.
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
  for (const auto character : settings.controlCharacters) {
    // Without the cast, a byte of 0xff in a signed char would be widened to a long row of f
    // digits.
    text += " " + hex(static_cast<unsigned char>(character));
  }
  return text;
}

// The pseudo-terminal serves to read the defaults from and closes on return; the caller gets a
// copy of the values.
termios cookedSerialSettings() {
  support::PseudoTerminal fresh;
  termios settings{};
  if (::tcgetattr(fresh.slave(), &settings) < 0)
    fail("read the settings of a fresh pseudo-terminal");
  ::cfsetispeed(&settings, B9600);
  ::cfsetospeed(&settings, B9600);
  settings.c_cflag |= CRTSCTS;
  settings.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
  return settings;
}

// O_NOCTTY keeps the line from becoming the test's controlling terminal, and O_NONBLOCK keeps the
// open from waiting for a carrier.
LineSettingsWatch::LineSettingsWatch(const std::string& device)
    : fd_(::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
  if (!fd_) fail("open " + device);
  apply(fd_.get(), cookedSerialSettings());
  // The settings are read back from the line, so later comparisons use what the kernel really
  // holds, not what was asked for.
  before_ = settingsOf(fd_.get());
}

OwnedPseudoTerminal::OwnedPseudoTerminal() {
  apply(pair_.slave(), cookedSerialSettings());
}

std::string OwnedPseudoTerminal::readUntil(std::string_view marker, Millis timeout) {
  return pair_.readUntil(marker, timeout);
}

void OwnedPseudoTerminal::send(std::string_view bytes) {
  if (!pair_.writeAll(bytes, generousTimeout)) throw std::runtime_error("the line takes nothing");
}

}  // namespace korvex::e2e
