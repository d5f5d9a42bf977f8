#pragma once

// Serial line settings as a test sees them on a pseudo-terminal: every termios field, taken
// through a descriptor of the test's own, so that a run's end can be checked to leave the line
// exactly as it found it. And a pseudo-terminal of the test's own, on whose master the test
// plays the modem.

#include <termios.h>

#include <string>
#include <string_view>

#include "host/unique_fd.h"
#include "support/e2e_harness.h"
#include "support/pseudo_terminal.h"

namespace korvex::e2e {

struct LineSettings {
  tcflag_t inputFlags = 0;
  tcflag_t outputFlags = 0;
  tcflag_t controlFlags = 0;
  tcflag_t localFlags = 0;
  cc_t discipline = 0;
  std::string controlCharacters;
  speed_t inputSpeed = 0;
  speed_t outputSpeed = 0;

  friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

LineSettings settingsOf(int fd);
// Every field, for a failure message.
std::string describe(const LineSettings& settings);

// The settings a serial port in a mailer's hands could have: the kernel's cooked defaults of a
// fresh pseudo-terminal, at 9600 bit/s with RTS/CTS flow control and without CLOCAL.
termios cookedSerialSettings();

// Holds a descriptor of a pseudo-terminal's slave (such as the simulator's device), gives the
// line cookedSerialSettings() and remembers them.
class LineSettingsWatch {
 public:
  explicit LineSettingsWatch(const std::string& device);

  const LineSettings& before() const { return before_; }
  LineSettings now() const { return settingsOf(fd_.get()); }

 private:
  UniqueFd fd_;
  LineSettings before_;
};

// A pseudo-terminal whose master the test holds; it keeps a descriptor of the slave open too,
// so the line and its settings outlive every run on it. The slave starts with
// cookedSerialSettings().
class OwnedPseudoTerminal {
 public:
  OwnedPseudoTerminal();

  // The value for KORVEX_COM<n>.
  const std::string& slavePath() const { return pair_.slavePath(); }
  LineSettings settings() const { return settingsOf(pair_.slave()); }

  // What the program on the slave sent, up to and including `marker`; less on time-out.
  std::string readUntil(std::string_view marker, Millis timeout = generousTimeout);
  void send(std::string_view bytes);

 private:
  support::PseudoTerminal pair_;
};

}  // namespace korvex::e2e
