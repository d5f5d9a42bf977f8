/*
 * Writes the lines in order and changes the colour at most once more, at the last line.
 */
#include "report/screen_echo.h"

namespace korvex {

bool showsAsDisconnect(const ReportLines& lines, std::size_t index) {
  // Adding to the index avoids size() - 1, which would wrap for an empty list.
  bool lastOfSeveral = index > 0 && index + 1 == lines.size();
  return lastOfSeveral && lines[index].find("Disconnect") != std::string::npos;
}

void echoReport(Console& console, const ReportLines& lines) {
  console.setColour(reportForeground, 0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (showsAsDisconnect(lines, i)) console.setColour(disconnectForeground, 0);
    console.writeLine(lines[i]);
  }
}

}  // namespace korvex
