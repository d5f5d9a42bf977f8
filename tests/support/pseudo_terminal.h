#pragma once

// A pseudo-terminal pair whose master a test or a benchmark holds: standing for the modem's end
// of a line that the code under test opens by the slave's path, or for the terminal a program
// runs on.

#include <string>
#include <string_view>

#include "host/unique_fd.h"
#include "support/deadline.h"

namespace korvex::support {

class PseudoTerminal {
 public:
  // A new pair, its master non-blocking. The pair also holds a descriptor of the slave (O_NOCTTY),
  // so that the line and its settings outlive every open and close of the code under test, until
  // takeSlave(). Throws std::system_error when no pair can be made.
  PseudoTerminal();

  int master() const { return master_.get(); }
  // The held descriptor of the slave; -1 once it is taken.
  int slave() const { return slave_.get(); }
  const std::string& slavePath() const { return slavePath_; }
  // Hands the held slave descriptor over (to be a child's terminal), so that the master sees the
  // line end once every other descriptor of the slave is closed.
  UniqueFd takeSlave() { return std::move(slave_); }
  // Hands the master over, to a reader that outlives the pair.
  UniqueFd takeMaster() { return std::move(master_); }
  void setWindowSize(unsigned short rows, unsigned short columns);

  // What the slave side wrote, up to and including `marker`; bytes after it stay for the next
  // read. Gives what came, without the marker, when the time-out passed or the line ended first.
  std::string readUntil(std::string_view marker, Millis timeout);
  // Writes every byte into the slave's input; false when the line took nothing for `stall` or
  // failed.
  bool writeAll(std::string_view bytes, Millis stall);

 private:
  UniqueFd master_;
  UniqueFd slave_;
  std::string slavePath_;
  std::string received_;
};

}  // namespace korvex::support
