#pragma once

// The lines a run leaves for standard error: what failed on the host and the system's reason,
// one line each ("korvex: /var/log/fido/system.log: No such file or directory"). The screen,
// the log and the exit codes are the DOS program's; these lines are the host's addition, written
// by the program's entry once the screen has been given back.

#include <string>
#include <vector>

#include "text/run_error.h"

namespace korvex {

class Diagnostics {
 public:
  void note(const HostReason& reason) { lines_.push_back("korvex: " + reason.text()); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace korvex
