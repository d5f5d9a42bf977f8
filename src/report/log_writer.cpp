/*
 * Splits a report into lines, stamps and logs them, then echoes the same lines, or logs the short
 * entry alone. An error raised while opening or appending leaves the method before the echo.
 */
#include "report/log_writer.h"

#include <vector>

#include "report/log_appender.h"
#include "report/report_lines.h"
#include "report/screen_echo.h"
#include "report/time_stamp.h"

namespace korvex {

namespace {

// One stamp per line, the clock read anew for each.
std::vector<std::string> stamps(Clock& clock, std::size_t count) {
  TimeStamps stamp;
  std::vector<std::string> read;
  read.reserve(count);
  for (std::size_t i = 0; i < count; ++i) read.push_back(stamp.of(clock.timeOfDay()));
  return read;
}

}  // namespace

void LogWriter::writeReportEntry(const Text& report, const std::string& logPath) {
  ReportLines lines = splitReportLines(report.view());
  // Opening comes before the clock is read, so time spent waiting for the sharing lock counts in
  // the stamps.
  LogAppender log(files_, logPath, Sharing::denyNone);
  log.append(formatReportEntry(lines, stamps(clock_, lines.size())));
  log.close();
  echoReport(console_, lines);
}

void LogWriter::writeNotListeningEntry(const std::string& logPath) {
  LogAppender log(files_, logPath, Sharing::denyWrite);
  log.append(formatNotListeningEntry(timeStamp(clock_.timeOfDay())));
  log.close();
}

}  // namespace korvex
