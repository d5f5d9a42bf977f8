// The command tail as the mailer hands it over: any bytes, any length.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "fuzz_check.h"
#include "text/run_error.h"

using korvex::fuzz::require;

namespace {

// What the program reads of a raw tail, found the plain way: blanks in front skipped, the rest
// up to the first CR or NUL.
std::string_view tailOf(std::string_view raw) {
  std::size_t begin = 0;
  while (begin < raw.size() && raw[begin] == ' ') ++begin;
  // The scan for the end starts after the leading blanks and stops at the first CR or NUL, so
  // blanks at the end stay in the tail: "  a b \rX" gives "a b ".
  std::size_t end = begin;
  while (end < raw.size() && raw[end] != '\r' && raw[end] != '\0') ++end;
  return raw.substr(begin, end - begin);
}

// Changes only a..z, independent of the locale, so bytes from 80h up stay as they are.
std::string upper(std::string_view s) {
  std::string copy(s);
  for (char& c : copy) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return copy;
}

bool holdsLowerCaseOrBlank(std::string_view s) {
  for (char c : s) {
    if (c == ' ' || (c >= 'a' && c <= 'z')) return true;
  }
  return false;
}

// An empty or all-blank tail, a "?" anywhere, or a word that is a help word in any letter case.
bool asksForHelp(std::string_view tail) {
  // An empty tail counts as all blanks too, since the search then finds nothing.
  bool onlyBlanks = tail.find_first_not_of(' ') == std::string_view::npos;
  if (onlyBlanks || tail.find('?') != std::string_view::npos) return true;
  std::string upperTail = upper(tail);
  std::size_t begin = 0;
  // Without a further blank the word runs to the end of the tail, and begin then lands one past
  // the size, which ends the loop. For "A /h" the words are 0..1 "A" and 2..4 "/H", the second a
  // help word. Blanks in a row give empty words, which match nothing.
  while (begin <= upperTail.size()) {
    std::size_t end = std::min(upperTail.find(' ', begin), upperTail.size());
    std::string_view word = std::string_view(upperTail).substr(begin, end - begin);
    for (std::string_view help : {"/H", "/HELP", "-H", "--HELP"}) {
      if (word == help) return true;
    }
    begin = end + 1;
  }
  return false;
}

// Gives nothing only when the constructor refuses the tail with error 5. The length is measured on
// the tail, so a long raw input with an early CR has no excuse to fail.
std::optional<korvex::CommandLine> readTail(std::string_view raw, std::string_view tail) {
  try {
    return korvex::CommandLine(raw);
  } catch (const korvex::RunError& e) {
    require(e.number() == korvex::error::illegalFunctionCall, "the tail raised an error but 5");
    require(tail.size() > korvex::Text::maxLength, "error 5 for a tail within 32767 bytes");
    return std::nullopt;
  }
}

void checkCommand(const std::string& command) {
  require(command.size() >= 4, "modem command too short");
  require(command.starts_with("AT"), "modem command does not start with AT");
  require(command.ends_with("\r\n"), "modem command does not end in CR LF");
  require(command.find(' ') == std::string::npos, "modem command holds a blank");
}

void checkWords(const korvex::RunSettings& settings) {
  require(settings.portNumber >= 0 && settings.portNumber <= 7, "port number outside 0..7");
  require(!holdsLowerCaseOrBlank(settings.logPath.view()), "log path holds a blank or a..z");
  require(!holdsLowerCaseOrBlank(settings.reportMode.view()), "report mode holds a blank or a..z");
  // The file name may keep its lower case letters; letter case is all that may set it apart from
  // the path.
  require(upper(settings.logFileName) == settings.logPath.str(),
          "log file name upper-cased is not the log path");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view raw(reinterpret_cast<const char*>(data), size);
  std::string_view tail = tailOf(raw);
  std::optional<korvex::CommandLine> line = readTail(raw, tail);
  if (!line) return 0;
  require(line->tail().str() == upper(tail), "the tail read is not the tail given, upper-cased");

  bool help = line->isHelpRequest();
  require(help == asksForHelp(tail), "help request not recognised as such, or one seen wrongly");
  if (help) return 0;

  korvex::RunSettings settings;
  // Stands outside the try block, so an error raised while reading the words ends the run.
  line->readWords(settings);
  checkWords(settings);
  try {
    line->formModemCommand(settings);
  } catch (const korvex::RunError& e) {
    require(e.number() == korvex::error::illegalFunctionCall, "the command raised an error but 5");
    // The 2 is for CR LF: a tail of 32765 bytes makes 32767 and must succeed, while one of 32766
    // may be refused.
    require(tail.size() + 2 > korvex::Text::maxLength,
            "error 5 for a command that fits with its CR LF");
    return 0;
  }
  checkCommand(settings.modemCommand.str());
  return 0;
}
