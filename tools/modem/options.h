#pragma once

// The simulator's command line: how it is reached and how it misbehaves for a test.

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "modem/modem_texts.h"

namespace korvex::modem {

struct Options {
  std::optional<int> tcpPort;
  // A telnet server side in front of the modem (over TCP); with rfc2217 also the COM port
  // control option.
  bool telnet = false;
  bool rfc2217 = false;
  std::string banner;
  std::optional<std::string> busy;
  std::string recordPath;
  std::string recordRawPath;
  bool silent = false;
  std::vector<std::size_t> splitOffsets;
  std::chrono::milliseconds delay{20};
  std::optional<std::size_t> floodLength;
  bool lowercaseOk = false;
  std::string pending;
  long baud = 0;
  std::string answerPath;
  std::optional<std::size_t> hangupAfter;
  bool numeric = false;
  bool noEcho = false;
  Family family = Family::zyxel;
  // The family's first reason unless --reason gives one.
  std::string reason = "Local Hang Up";
  bool reasonGiven = false;
  std::optional<long> exitAfter;
  bool help = false;
};

class OptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An option the simulator knows, by its long name ("tcp" for --tcp).
struct OptionName {
  std::string_view name;
  bool takesValue = false;
};

const std::vector<OptionName>& knownOptions();

// One option as the command line gave it: its long name (one of knownOptions()) and its value.
struct GivenOption {
  std::string name;
  std::string value;
};

// The options that the command line gave, taken in their order. Throws OptionError for a
// malformed value or options that need a TCP transport without one.
Options optionsFrom(const std::vector<GivenOption>& given);

// Whether the simulator listens on TCP (--tcp, --telnet or --rfc2217).
inline bool overTcp(const Options& options) {
  return options.tcpPort || options.telnet;
}

std::string usageText();

// Resolves C-style escapes: \r \n \t \a \b \e \f \v \0 \\ \xHH (one or two hex digits) and
// \NNN (octal). Throws OptionError, naming `option`, for an unknown or unfinished escape.
std::string unescape(std::string_view option, std::string_view text);

}  // namespace korvex::modem
