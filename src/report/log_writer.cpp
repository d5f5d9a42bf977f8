#include "report/log_writer.h"

#include <string_view>
#include <vector>

#include "report/log_appender.h"
#include "report/time_stamp.h"

namespace korvex {

namespace {

// The report's lines: each ends at a CR, an LF right after that CR belongs to the line end, and a
// last piece without a CR counts as a line of its own.
std::vector<std::string_view> reportLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t cr = text.find('\r', start);
    if (cr == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, cr - start));
    start = cr + 1;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

}  // namespace

std::string LogWriter::stamp() {
  return timeStamp(clock_.timeOfDay());
}

void LogWriter::writeReportEntry(const Text& report, const std::string& logPath) {
  LogAppender log(files_, logPath, Sharing::denyNone);
  log.writeLine(" ");
  log.writeLine(reportHeaderLine);
  console_.setColour(reportForeground, 0);
  std::vector<std::string_view> lines = reportLines(report.view());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    bool lastOfSeveral = i > 0 && i + 1 == lines.size();
    if (lastOfSeveral && lines[i].find("Disconnect") != std::string_view::npos) {
      console_.setColour(disconnectForeground, 0);
    }
    log.write(i == 0 ? "+ " : "  ");
    log.write(stamp());
    log.write("  ");
    log.writeLine(lines[i]);
    console_.writeLine(lines[i]);
  }
  log.writeLine(" ");
  log.close();
}

void LogWriter::writeNotListeningEntry(const std::string& logPath) {
  LogAppender log(files_, logPath, Sharing::denyWrite);
  log.writeLine(" ");
  log.writeLine(shortHeaderLine);
  log.writeLine(stamp() + "  ");
  log.close();
}

}  // namespace korvex
