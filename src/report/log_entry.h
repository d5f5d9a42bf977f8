#pragma once

// The two entries as the log holds them, defined once for the program that writes them and for
// the one that reads them back.
//
// Report entry:        " " CR LF
//                      reportHeaderLine CR LF
//                      "+ " hh:mm:ss "  " first line CR LF
//                      "  " hh:mm:ss "  " further line CR LF   (one per further line)
// A line holds no byte below 20h but the tab (see visibleInLog).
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

// A report line as the log holds it: every control byte (00h to 1Fh but the tab, and 7Fh) in
// caret notation as `cat -v` shows it ("^[" for ESC, "^@" for NUL, "^?" for DEL), so that no
// byte from the modem acts on a reader's terminal, starts a line of its own or becomes an
// end-of-file mark. Bytes 80h to FFh stay as they are (code page 437 text).
std::string visibleInLog(std::string_view line);

// The report entry's bytes, each line visible in the log; `stamps` holds one hh:mm:ss stamp per
// line, in order.
std::string formatReportEntry(const ReportLines& lines, const std::vector<std::string>& stamps);
// The not-listening entry's bytes, stamped with `stamp`.
std::string formatNotListeningEntry(std::string_view stamp);

}  // namespace korvex
