#pragma once

// The simulator's line as a pseudo-terminal. Clients open and close the slave path, possibly
// several times; the simulator keeps a slave descriptor of its own open all along, so that a
// client's close never puts the master into hang-up and waiting bytes stay in the line.

#include <optional>
#include <string>

#include "host/terminal/terminal_settings.h"
#include "modem/host/line_io.h"

namespace korvex::modem {

class PseudoTerminal {
 public:
  // Opens the master and the own slave descriptor, the slave in raw 8-bit mode.
  PseudoTerminal();

  const std::string& slavePath() const { return slavePath_; }
  int masterFd() const { return master_.get(); }
  // Bytes written to the line that no client has read yet.
  int unread() const;
  // Closes the master: every client on the slave sees a hang-up.
  void hangUp();

 private:
  UniqueFd master_;
  UniqueFd ownSlave_;
  std::string slavePath_;
  TerminalSettingsRegistry terminals_;
  std::optional<TerminalClaim> settings_;  // the slave's raw mode, set and read back
};

}  // namespace korvex::modem
