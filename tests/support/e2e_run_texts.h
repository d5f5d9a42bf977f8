#pragma once

// What a korvex run shows and logs, as the end-to-end tests expect it byte for byte: the
// program's fixed texts, the entries it appends to a log, and the stamps masked so that entries
// written at different moments compare equal.

#include <string>
#include <string_view>
#include <vector>

#include "support/printable_bytes.h"
#include "support/usage_text.h"

namespace korvex::e2e {

inline constexpr std::string_view bannerText =
    "KORVEX, loggs your ZyXEL's disconnect-reason; TELMAROVE";
inline constexpr std::string_view reportHeader =
    "----------  KORVEX, loggs ZyXEL's disconnect-reason; TELMAROVE";
inline constexpr std::string_view shortHeader =
    "--------  KORVEX, loggs ZyXEL's disconnect-reason; TELMAROVE";
inline constexpr std::string_view noDriverText = "no fossil to be activated !!!";
inline constexpr std::string_view maskedStamp = "hh:mm:ss";

using support::haveFunText;
using support::usageLines;
// The usage text and "Have fun!" as plain lines, each ended by LF.
std::string plainUsage();
// The banner line and the empty line below it, as plain lines.
std::string plainBanner();

// The log with the time stamp of every line that korvex wrote replaced by "hh:mm:ss".
std::string maskStamps(std::string_view log);
// A report entry with masked stamps for these report lines (the first gets "+ ").
std::string reportEntry(const std::vector<std::string>& lines);
// The not-listening entry with its stamp masked.
std::string notListeningEntry();
// The report lines as plain screen lines, each ended by LF.
std::string plainLines(const std::vector<std::string>& lines);

// The modem simulator's ATI2 link status report, as a ZyXEL gives it, line by line without the
// empty one below its title: the lines that korvex logs after the echo in long mode. The last
// one is "Disconnect Reason   " and the reason.
std::vector<std::string> simulatorReportLines(std::string_view reason = "Local Hang Up");

// The lines that a well-formed verbal reply of the modem simulator (echo, information text,
// blank line, OK) gives in a report: every non-empty line before the OK, in short mode from the
// first line holding "Disconnect" on, when there is one.
std::vector<std::string> reportLinesOf(std::string_view reply, bool longMode);

// A terminal run opens with the cursor query and, at its first output, autowrap off; it ends by
// giving the terminal back: default colours, the full scrolling region, the cursor where the
// output ended, autowrap; and a line left open there is ended after that.
inline const std::string autowrapOff = "\x1b[?7l";
inline const std::string cursorQuery = "\x1b[6n";
inline const std::string terminalEnd =
    "\x1b[0m\x1b"
    "7\x1b[r\x1b"
    "8\x1b[?7h";
inline const std::string terminalEndAfterOpenLine = terminalEnd + "\r\n";
// The scrolling region set where the output needs no cursor position: the cursor kept.
inline const std::string regionKeepingCursor =
    "\x1b"
    "7\x1b[1;24r\x1b"
    "8";

// A terminal's output after that opening pair (which may come in either order), with the CR
// that the terminal adds to every LF (ONLCR) taken out again, so that the program's own line
// ends read CR LF. An output without the opening is returned whole.
std::string terminalText(std::string_view output);
// Plain lines as a terminal shows them: CR LF line ends.
std::string asTerminalLines(std::string_view plain);

using korvex::printable;

}  // namespace korvex::e2e
