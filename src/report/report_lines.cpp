/*
 * Cuts the text at its CRs; an LF without a CR before it stays inside its line.
 */
#include "report/report_lines.h"

namespace korvex {

ReportLines splitReportLines(std::string_view report) {
  ReportLines lines;
  std::size_t start = 0;
  while (start < report.size()) {
    std::size_t cr = report.find('\r', start);
    if (cr == std::string_view::npos) {
      lines.emplace_back(report.substr(start));
      break;
    }
    lines.emplace_back(report.substr(start, cr - start));
    start = cr + 1;
    // A closing CR LF adds no empty line, but a second CR does.
    if (start < report.size() && report[start] == '\n') ++start;
  }
  return lines;
}

}  // namespace korvex
