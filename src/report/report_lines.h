#pragma once

// The report as a value: the cleaned reply split once into the lines that both the log entry
// and the screen echo show.

#include <string>
#include <string_view>
#include <vector>

namespace korvex {

using ReportLines = std::vector<std::string>;

// A line ends at a CR, an LF right after that CR belongs to the line end, and a last piece
// without a CR is a line of its own. An empty text has no lines.
ReportLines splitReportLines(std::string_view report);

}  // namespace korvex
