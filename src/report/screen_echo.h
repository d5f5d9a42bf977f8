#pragma once

// The report on the screen: its lines in the report colour, the last of several in the
// disconnect colour when it holds "Disconnect".

#include "console/console.h"
#include "report/report_lines.h"

namespace korvex {

inline constexpr int reportForeground = 3;       // cyan
inline constexpr int disconnectForeground = 12;  // light red

// True when line `index` is shown in the disconnect colour.
bool showsAsDisconnect(const ReportLines& lines, std::size_t index);

// Sets the report colour and writes every line with a line end; the colour it leaves stays in
// force.
void echoReport(Console& console, const ReportLines& lines);

}  // namespace korvex
