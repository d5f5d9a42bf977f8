#pragma once

// A pseudo-terminal pair whose master the benchmark holds, standing for the modem's end of the
// line; the code measured opens the slave by its path.

#include <chrono>
#include <string>
#include <string_view>

namespace korvex::bench {

class PseudoTerminal {
 public:
  // Throws std::runtime_error when no pair can be made.
  PseudoTerminal();
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  const std::string& slavePath() const { return slavePath_; }
  // Reads what the slave wrote until it holds `marker`; false when the time-out passed first.
  bool readUntil(std::string_view marker, std::chrono::milliseconds timeout);
  // Writes every byte into the slave's input; false when the line took nothing for a second.
  bool writeAll(std::string_view bytes);

 private:
  int master_ = -1;
  std::string slavePath_;
  std::string received_;
};

}  // namespace korvex::bench
