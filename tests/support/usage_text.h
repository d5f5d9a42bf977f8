#pragma once

// The usage text korvex shows when it is given too little, as every kind of test expects it.

#include <string>
#include <string_view>
#include <vector>

namespace korvex::support {

inline constexpr std::string_view haveFunText = "Have fun!";

// The lines of the usage text, without the "Have fun!" that follows them.
inline std::vector<std::string> usageLines() {
  return {
      "",
      " gimme at least the COM_Port and the name of the logfile, please.",
      "",
      " examples:   KORVEX COM1: G:\\FD\\SYSTEM.LOG LONG",
      "             KORVEX COM1: G:\\FD\\SYSTEM.LOG",
      "",
      " you can send any AT-command to the modem by adding the command",
      " to the commandline, eg.:",
      "             KORVEX COM1: G:\\FD\\SYSTEM.LOG LONG AT&V",
      "",
  };
}

}  // namespace korvex::support
