/*
 * Runs a small state machine over single bytes, so a command line may arrive split over several
 * reads. The state and the half-built line last from one take() to the next, until a CR hands the
 * line out and leaves an empty one.
 */
#include "modem/command_reader.h"

#include <utility>

namespace korvex::modem {
namespace {

constexpr char carriageReturn = '\r';
constexpr char lineFeed = '\n';
constexpr char backspace = '\b';

bool isA(char byte) {
  return byte == 'A' || byte == 'a';
}
bool isT(char byte) {
  return byte == 'T' || byte == 't';
}

}  // namespace

std::optional<CommandLine> CommandReader::take(char byte) {
  switch (state_) {
    case State::idle:
    case State::sawA:
      if (state_ == State::sawA && isT(byte)) {
        line_.echo.push_back(byte);
        state_ = State::inLine;
      } else if (isA(byte)) {
        // A second A starts over instead of ending the match, so "AAT" still opens a line, echoed
        // as "AT".
        line_ = CommandLine{std::string(1, byte), {}, false};
        state_ = State::sawA;
      } else {
        state_ = State::idle;
      }
      return std::nullopt;
    case State::inLine:
      break;
  }
  if (byte == lineFeed) return std::nullopt;
  if (byte == carriageReturn) {
    // Added even to a full echo, which can thus reach 256 bytes.
    line_.echo.push_back(byte);
    state_ = State::idle;
    return std::exchange(line_, CommandLine{});
  }
  if (line_.echo.size() < bufferSize) line_.echo.push_back(byte);
  if (byte == backspace) {
    if (!line_.commands.empty()) line_.commands.pop_back();
  } else if (line_.commands.size() < bufferSize) {
    line_.commands.push_back(byte);
  } else {
    // Stays set for this line even if backspaces shorten it later.
    line_.overlong = true;
  }
  return std::nullopt;
}

}  // namespace korvex::modem
