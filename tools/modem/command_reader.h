#pragma once

// Picks command lines out of the received byte stream: "AT" (either case) up to CR. Bytes
// outside a command line and LF are dropped; backspace deletes the last command character.

#include <cstddef>
#include <optional>
#include <string>

namespace korvex::modem {

struct CommandLine {
  // The line's bytes as received, from the A to the CR, for the echo.
  std::string echo;
  // What follows "AT", after backspaces took effect.
  std::string commands;
  // Longer than a modem's command buffer: answered with ERROR.
  bool overlong = false;
};

class CommandReader {
 public:
  static constexpr std::size_t bufferSize = 255;

  // Takes one received byte; gives the finished line when the byte was its CR.
  std::optional<CommandLine> take(char byte);

 private:
  enum class State { idle, sawA, inLine };

  State state_ = State::idle;
  CommandLine line_;
};

}  // namespace korvex::modem
