#pragma once

// The two entries a run appends to the mailer's log: the report entry, its lines stamped with
// the time of day and then echoed on the screen, and the short entry for a modem that did not
// answer. Each entry is written whole and the log closed before anything is shown, so the log
// never waits on the screen.

#include <string>

#include "clock/clock.h"
#include "console/console.h"
#include "report/log_entry.h"
#include "report/log_files.h"
#include "text/text.h"

namespace korvex {

class LogWriter {
 public:
  LogWriter(LogFiles& files, Console& console, Clock& clock)
      : files_(files), console_(console), clock_(clock) {}

  // Appends the report entry for a report text that is not empty, then shows its lines. A log
  // that cannot be opened or written shows nothing.
  void writeReportEntry(const Text& report, const std::string& logPath);
  // Appends the entry for a modem that did not answer. Shows nothing.
  void writeNotListeningEntry(const std::string& logPath);

 private:
  LogFiles& files_;
  Console& console_;
  Clock& clock_;
};

}  // namespace korvex
