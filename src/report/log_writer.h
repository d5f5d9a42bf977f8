#pragma once

// The two entries a run appends to the mailer's log: the report entry, its lines stamped with
// the time of day and echoed on the screen, and the short entry for a modem that did not answer.

#include <string>

#include "clock/clock.h"
#include "console/console.h"
#include "report/log_files.h"
#include "text/text.h"

namespace korvex {

inline constexpr std::string_view reportHeaderLine =
    "----------  KORVEX, loggs ZyXEL's disconnect-reason; TELMAROVE";
inline constexpr std::string_view shortHeaderLine =
    "--------  KORVEX, loggs ZyXEL's disconnect-reason; TELMAROVE";

class LogWriter {
 public:
  static constexpr int reportForeground = 3;
  static constexpr int disconnectForeground = 12;

  LogWriter(LogFiles& files, Console& console, Clock& clock)
      : files_(files), console_(console), clock_(clock) {}

  // Appends the report entry for a report text that is not empty and shows its lines. A line
  // ends at a CR (an LF right after it belongs to the line end); a last piece without a CR is a
  // line too. The last line, when it is not the first and holds "Disconnect", is shown in the
  // disconnect colour, all others in the report colour.
  void writeReportEntry(const Text& report, const std::string& logPath);
  // Appends the entry for a modem that did not answer: a blank line, the short header and a
  // time-stamped line. Shows nothing.
  void writeNotListeningEntry(const std::string& logPath);

 private:
  std::string stamp();

  LogFiles& files_;
  Console& console_;
  Clock& clock_;
};

}  // namespace korvex
