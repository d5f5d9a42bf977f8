#pragma once

// The two entries as the log holds them, defined once for the program that writes them and for
// the one that reads them back.
//
// Report entry:        " " CR LF
//                      reportHeaderLine CR LF
//                      "+ " hh:mm:ss "  " first line CR LF
//                      "  " hh:mm:ss "  " further line CR LF   (one per further line)
//                      " " CR LF
// Not-listening entry: " " CR LF
//                      shortHeaderLine CR LF
//                      hh:mm:ss "  " CR LF

#include <string>
#include <string_view>
#include <vector>

#include "report/report_lines.h"

namespace korvex {

inline constexpr std::string_view reportHeaderLine =
    "----------  KORVEX, loggs ZyXEL's disconnect-reason; TELMAROVE";
inline constexpr std::string_view shortHeaderLine =
    "--------  KORVEX, loggs ZyXEL's disconnect-reason; TELMAROVE";

inline constexpr std::string_view logLineEnd = "\r\n";
// The line of one blank that opens and closes an entry.
inline constexpr std::string_view entryEdgeLine = " ";
inline constexpr std::string_view firstLinePrefix = "+ ";
inline constexpr std::string_view furtherLinePrefix = "  ";
// Between a time stamp and what follows it.
inline constexpr std::string_view stampGap = "  ";

// The report entry's bytes; `stamps` holds one hh:mm:ss stamp per line, in order.
std::string formatReportEntry(const ReportLines& lines, const std::vector<std::string>& stamps);
// The not-listening entry's bytes, stamped with `stamp`.
std::string formatNotListeningEntry(std::string_view stamp);

}  // namespace korvex
