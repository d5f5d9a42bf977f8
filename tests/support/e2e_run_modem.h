#pragma once

// The modem simulator's own answer to a command, asked for directly, as the reference that a
// korvex run's log and screen are checked against; and a LONG run on a device with its log.

#include <string>
#include <string_view>
#include <vector>

#include "support/e2e_harness.h"

namespace korvex::e2e {

struct LogRun {
  RunResult result;
  std::string log;
};

// `korvex COM1: LOG LONG` with COM1 on `device`, in `dir`; the run and the log it left.
LogRun runLongReport(const std::string& korvexBinary, const std::string& device, const TempDir& dir,
                     const std::string& logName);

// Everything a fresh simulator started with `options` sends back for `command` (echo included).
std::string referenceReply(const std::string& modemBinary, std::vector<std::string> options,
                           std::string_view command);

}  // namespace korvex::e2e
