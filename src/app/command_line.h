#pragma once

// The command tail: the only source of a run's settings. It is read purely by position, with
// blanks (20h only) between words: port word, log path, report mode word, then an optional AT
// command among the further words.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "text/text.h"

namespace korvex {

struct RunSettings {
  std::int16_t portNumber = 0;  // 0 is COM1 .. 7 is COM8
  Text logPath;                 // upper case, as the tail gives it
  Text reportMode;              // "LONG" selects long mode
  Text modemCommand;            // ends in CR LF
  // The log path as typed: host file names are case-sensitive, so this is the file opened.
  std::string logFileName;
  // The port word as typed when it names the device of the run itself (portDeviceOf); empty
  // when the port table names it.
  std::string portDevice;
};

// The first word of the tail as typed, when it names the device of the run in place of the port
// table (a path beginning with "/", or tcp:, telnet:, rfc2217:); nothing otherwise. The port
// number of such a run is 0.
std::optional<std::string> portDeviceOf(std::string_view rawTail);

// The host's arguments (argv[1] on) joined with one blank between them, as a DOS command tail.
std::string commandTailOf(int argc, const char* const* argv);

class CommandLine {
 public:
  // Reads the tail: blanks in front skipped, ended by the first CR or NUL, a..z upper-cased.
  // Raises error 5 when the tail passes 32767 bytes.
  explicit CommandLine(std::string_view rawTail);

  const Text& tail() const { return tail_; }
  // "?" anywhere, nothing but blanks, or a word that is /H, /HELP, /?, -H, -? or --HELP in any
  // letter case. "/h" inside a longer word (a path such as /home/fido/system.log) is text.
  bool isHelpRequest() const;
  // Port word, log path and report mode word, in this order.
  void readWords(RunSettings& settings);
  // The modem command from what followed the third word: from the first "AT" to the next blank,
  // with CR LF after it; "ATI2" CR LF when no "AT" is there.
  void formModemCommand(RunSettings& settings);

 private:
  Text tail_;
  Text typed_;    // the same bytes before upper-casing
  Text working_;  // what the words have not taken yet
  Text workingTyped_;
};

}  // namespace korvex
