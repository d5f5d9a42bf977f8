#include "app/command_line.h"

namespace korvex {

namespace {

constexpr std::string_view kCrLf = "\r\n";

std::string_view readTailBytes(std::string_view raw) {
  std::size_t begin = raw.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  std::string_view rest = raw.substr(begin);
  return rest.substr(0, std::min(rest.find('\r'), rest.find('\0')));
}

}  // namespace

CommandLine::CommandLine(std::string_view rawTail)
    : tail_(upperCased(Text(readTailBytes(rawTail)))),
      typed_(readTailBytes(rawTail)),
      working_(tail_),
      workingTyped_(typed_) {}

bool CommandLine::isHelpRequest() const {
  if (positionOf(tail_.view(), "/H") > 0) return true;
  if (positionOf(tail_.view(), "?") > 0) return true;
  return tail_.view().find_first_not_of(' ') == std::string_view::npos;
}

void CommandLine::readWords(RunSettings& settings) {
  Text portWord = firstWord(working_);  // upper case like the whole tail
  firstWord(workingTyped_);
  settings.portNumber = 0;
  for (char digit = '1'; digit <= '8'; ++digit) {
    std::string name = std::string("COM") + digit;
    if (positionOf(portWord.view(), name) > 0) settings.portNumber = count16(digit - '1');
  }
  settings.logPath = firstWord(working_);
  settings.logFileName = firstWord(workingTyped_).str();
  settings.reportMode = upperCased(firstWord(working_));
  firstWord(workingTyped_);
}

void CommandLine::formModemCommand(RunSettings& settings) {
  std::string_view rest = working_.view();
  std::int16_t at = positionOf(rest, "AT");
  if (at == 0) {
    settings.modemCommand = Text("ATI2") + kCrLf;
    return;
  }
  std::string_view command = rest.substr(at - 1);
  settings.modemCommand = Text(command.substr(0, command.find(' '))) + kCrLf;
}

}  // namespace korvex
