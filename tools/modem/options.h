#pragma once

// The simulator's command line: how it is reached and how it misbehaves for a test.

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace korvex::modem {

struct Options {
  std::optional<int> tcpPort;
  std::string recordPath;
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
  std::string reason = "Local Hang Up";
  std::optional<long> exitAfter;
  bool help = false;
};

class OptionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws OptionError for an unknown option, a missing or malformed value.
Options parseOptions(const std::vector<std::string>& args);

std::string usageText();

// Resolves C-style escapes: \r \n \t \a \b \e \f \v \0 \\ \xHH (one or two hex digits) and
// \NNN (octal). Throws OptionError for an unknown or unfinished escape.
std::string unescape(std::string_view text);

}  // namespace korvex::modem
