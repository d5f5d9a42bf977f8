/*
 * Builds each log entry as one string, so that a caller can append it in a single write. Only the
 * report lines pass through visibleInLog; stamps and headers go in as given.
 */
#include "report/log_entry.h"

#include <stdexcept>

namespace korvex {

namespace {

void appendLine(std::string& entry, std::string_view line) {
  entry.append(line);
  entry.append(logLineEnd);
}

constexpr char kDelete = 0x7F;

// Without the cast, bytes 80h to FFh would be negative where char is signed and would count as
// controls.
bool isControl(char c) {
  return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == kDelete;
}

}  // namespace

std::string visibleInLog(std::string_view line) {
  std::string visible;
  visible.reserve(line.size());
  for (char c : line) {
    if (!isControl(c)) {
      visible.push_back(c);
      continue;
    }
    visible.push_back('^');
    // Flipping bit 6 gives the caret's partner: 1Bh becomes 5Bh, "[", and 7Fh becomes 3Fh, "?".
    visible.push_back(static_cast<char>(c ^ 0x40));
  }
  return visible;
}

std::string formatReportEntry(const ReportLines& lines, const std::vector<std::string>& stamps) {
  // Stamps are taken by line index below, so a shorter list would be read past its end.
  if (stamps.size() != lines.size()) throw std::invalid_argument("one stamp per report line");
  std::string entry;
  appendLine(entry, entryEdgeLine);
  appendLine(entry, reportHeaderLine);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    entry.append(i == 0 ? firstLinePrefix : furtherLinePrefix);
    entry.append(stamps[i]);
    entry.append(stampGap);
    appendLine(entry, visibleInLog(lines[i]));
  }
  appendLine(entry, entryEdgeLine);
  return entry;
}

std::string formatNotListeningEntry(std::string_view stamp) {
  std::string entry;
  appendLine(entry, entryEdgeLine);
  appendLine(entry, shortHeaderLine);
  entry.append(stamp);
  appendLine(entry, stampGap);
  return entry;
}

}  // namespace korvex
