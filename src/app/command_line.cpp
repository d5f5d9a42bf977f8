/*
 * Cuts the command tail into a run's settings by position. Two copies of the tail are consumed
 * side by side: the upper-cased one gives the port number, report mode and modem command, the
 * typed one the device and the log file name. readWords() must run before formModemCommand(),
 * which searches only what the first three words left over.
 */
#include "app/command_line.h"

#include <algorithm>
#include <utility>

namespace korvex {

namespace {

constexpr std::string_view kCrLf = "\r\n";

constexpr std::string_view kHelpWords[] = {"/H", "/HELP", "/?", "-H", "-?", "--HELP"};
constexpr std::string_view kDevicePrefixes[] = {"/", "tcp:", "telnet:", "rfc2217:"};

bool isHelpWord(std::string_view word) {
  for (std::string_view help : kHelpWords) {
    if (word == help) return true;
  }
  return false;
}

std::string_view readTailBytes(std::string_view raw) {
  std::size_t begin = raw.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  std::string_view rest = raw.substr(begin);
  // An absent terminator is npos, the largest value, so min picks the earlier of the two or, with
  // neither, the whole rest.
  return rest.substr(0, std::min(rest.find('\r'), rest.find('\0')));
}

}  // namespace

std::optional<std::string> portDeviceOf(std::string_view rawTail) {
  const std::string_view tail = readTailBytes(rawTail);
  const std::string_view word = tail.substr(0, tail.find(' '));
  for (std::string_view prefix : kDevicePrefixes) {
    if (word.starts_with(prefix)) return std::string(word);
  }
  return std::nullopt;
}

CommandLine::CommandLine(std::string_view rawTail)
    : tail_(upperCased(Text(readTailBytes(rawTail)))),
      typed_(readTailBytes(rawTail)),
      working_(tail_),
      workingTyped_(typed_) {}

bool CommandLine::isHelpRequest() const {
  const std::string_view tail = tail_.view();
  if (positionOf(tail, "?") > 0) return true;
  if (tail.find_first_not_of(' ') == std::string_view::npos) return true;
  for (std::size_t begin = 0; begin < tail.size();) {
    const std::size_t end = std::min(tail.find(' ', begin), tail.size());
    if (isHelpWord(tail.substr(begin, end - begin))) return true;
    // Blanks in a row give empty words, which match no help word.
    begin = end + 1;
  }
  return false;
}

void CommandLine::readWords(RunSettings& settings) {
  Text portWord = firstWord(working_);  // upper case like the whole tail
  const Text typedPortWord = firstWord(workingTyped_);
  settings.portNumber = 0;
  if (std::optional<std::string> device = portDeviceOf(typedPortWord.view())) {
    settings.portDevice = std::move(*device);
  } else {
    for (char digit = '1'; digit <= '8'; ++digit) {
      std::string name = std::string("COM") + digit;
      // positionOf counts from 1, with 0 for no match. The loop does not stop at a match, so the
      // highest one wins: "COM3:" gives 2, and a word naming no port leaves 0, which is COM1.
      if (positionOf(portWord.view(), name) > 0) settings.portNumber = count16(digit - '1');
    }
  }
  settings.logPath = firstWord(working_);
  settings.logFileName = firstWord(workingTyped_).str();
  settings.reportMode = upperCased(firstWord(working_));
  // The mode word is dropped from the typed copy too, so that both copies stand at the same place.
  firstWord(workingTyped_);
}

void CommandLine::formModemCommand(RunSettings& settings) {
  std::string_view rest = working_.view();
  std::int16_t at = positionOf(rest, "AT");
  if (at == 0) {
    settings.modemCommand = Text("ATI2") + kCrLf;
    return;
  }
  // With "X AT&V Q" left over, at is 3, the cut starts at index 2 and the next blank ends it,
  // giving "AT&V".
  std::string_view command = rest.substr(static_cast<std::size_t>(at - 1));
  settings.modemCommand = Text(command.substr(0, command.find(' '))) + kCrLf;
}

std::string commandTailOf(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

}  // namespace korvex
