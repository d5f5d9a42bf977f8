#pragma once

// How the end-to-end tests run korvex-stats: its binary, the environment of a plain run and the
// header line of its CSV.

#include <string>
#include <vector>

#include "support/e2e_harness.h"

namespace korvex::e2e {

inline const std::string statsBinary = KORVEX_STATS_BINARY;

inline const std::string csvHeaderLine =
    "file,entry,line,stamp,kind,reason,speed,protocol,retrains_requested,retrains_granted,"
    "blocks_resent,fcs_errors,link_duration_s,date,datetime\n";

// The locale and terminal of a plain run, whatever the test's own environment says.
inline const Environment plainEnvironment = {{"LC_ALL", "C"}, {"NO_COLOR", ""}, {"TERM", "xterm"}};

inline RunResult runStats(const std::vector<std::string>& args, Environment env = plainEnvironment,
                          OutputMode mode = OutputMode::plain) {
  return runProgram(statsBinary, args, std::move(env), mode);
}

}  // namespace korvex::e2e
