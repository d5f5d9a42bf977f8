#pragma once

// A pseudo-terminal pair for the host layer's tests: the test holds the master, the code under
// test opens the slave by its path. A probe descriptor on the slave, never read, keeps the pair
// alive between the opens of the code under test and shows the slave's settings.

#include <termios.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "clock/clock.h"
#include "support/pseudo_terminal.h"

namespace korvex {

class FossilPtyPair {
 public:
  // Leaves the slave in the settings a new pseudo-terminal has (cooked).
  FossilPtyPair();
  FossilPtyPair(const FossilPtyPair&) = delete;
  FossilPtyPair& operator=(const FossilPtyPair&) = delete;

  const std::string& slavePath() const { return pty_.slavePath(); }
  termios slaveSettings() const;
  void setSlaveSettings(const termios& settings);

  // Writes every byte into the slave's input, waiting for room as needed.
  void writeToSlave(std::string_view bytes);
  // What the slave wrote, until `count` bytes came or `within` passed.
  std::string readFromSlave(std::size_t count, Millis within);
  // As when the other end of a line goes away: the slave is hung up.
  void closeMaster();

 private:
  // Its held slave descriptor is the probe.
  support::PseudoTerminal pty_;
};

}  // namespace korvex
