#pragma once

// Small mailer logs for the log reader's tests, written the way KORVEX and a mailer write them:
// entries with their stamped lines, ZyXEL link status reports and other modems' reports,
// mailer lines in between. Shared by the unit and the end-to-end tests.

#include <string>
#include <string_view>
#include <vector>

namespace korvex::stats::testlogs {

inline const std::string reportHeader =
    "----------  KORVEX, loggs ZyXEL's disconnect-reason; TELMAROVE";
inline const std::string shortHeader =
    "--------  KORVEX, loggs ZyXEL's disconnect-reason; TELMAROVE";

// A report entry: the blank line, the header, "+ " for the first line and "  " for the others,
// the closing blank line; `eol` ends every line.
inline std::string reportEntry(const std::vector<std::string>& lines,
                               std::string_view stamp = "14:02:37", std::string_view eol = "\r\n") {
  std::string out = " " + std::string(eol) + reportHeader + std::string(eol);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += (i == 0 ? "+ " : "  ") + std::string(stamp) + "  " + lines[i] + std::string(eol);
  }
  return out + " " + std::string(eol);
}

// A not-listening entry, its last line left open as KORVEX leaves it.
inline std::string notListeningEntry(std::string_view stamp = "03:15:09",
                                     std::string_view eol = "\r\n") {
  return " " + std::string(eol) + shortHeader + std::string(eol) + std::string(stamp) + "  ";
}

// A ZyXEL U-modem link status report as ATI2 shows it in long mode, echo first.
inline std::vector<std::string> zyxelReport(std::string_view reason = "Local Hang Up",
                                            std::string_view speed = "Connect 14400/ARQ/V42b",
                                            int blocksResent = 2, int retrainsRequested = 1,
                                            int retrainsGranted = 0, int linkMinutes = 12,
                                            int fcsErrors = 3) {
  const auto row = [](std::string_view left, const std::string& leftValue, std::string_view right,
                      const std::string& rightValue) {
    std::string line(left);
    line.append(24 - left.size() - leftValue.size(), ' ');
    line += leftValue + "   ";
    std::string second(right);
    second.append(22 - right.size() - rightValue.size(), ' ');
    return line + second + rightValue;
  };
  const auto n = [](int value) { return std::to_string(value); };
  return {"ATI2",
          "",
          "ZyXEL U-MODEM LINK STATUS REPORT",
          "",
          row("Chars Sent", "19232", "Chars Received", "104775"),
          row("Octets Sent", "18560", "Octets Received", "101234"),
          row("Blocks Sent", "160", "Blocks Received", "812"),
          row("Blocks Resent", n(blocksResent), "Max Outstanding", "8"),
          row("Max Block Size", "256", "Retrain Requested", n(retrainsRequested)),
          row("Link Duration", n(linkMinutes), "Retrain Granted", n(retrainsGranted)),
          row("T401 Timeouts", "0", "T402 Timeouts", "0"),
          row("FCS Errors", n(fcsErrors), "Round Trip Delay", "12"),
          row("Xmitter Underrun", "0", "Receiver Overrun", "0"),
          "Last Speed/Protocol " + std::string(speed),
          "Disconnect Reason   " + std::string(reason)};
}

// The same report in short mode: from the "Disconnect" line on.
inline std::vector<std::string> shortReport(std::string_view reason = "Local Hang Up") {
  return {"Disconnect Reason   " + std::string(reason)};
}

// Another modem's statistics (AT&V style, one column), with a connection time and no ZyXEL
// counters beyond the retrains.
inline std::vector<std::string> otherModemReport() {
  return {"AT&V1",
          "TERMINATION REASON.......... LOCAL REQUEST",
          "Retrains Requested          0",
          "Retrains Granted            2",
          "Connection Time             00:03:25",
          "Last Speed/Protocol         2400",
          "Disconnect: carrier lost"};
}

// A USRobotics Courier's link diagnostics as ATI6 shows them, echo first: counters in two
// columns, then one line each for the compression, equalization, fallback, protocol, speed
// (receiver/transmitter) and the last call's duration (or the modem's clock under K1), and the
// reason after "is".
inline std::vector<std::string> courierReport(std::string_view reason = "DTR dropped",
                                              std::string_view protocol = "LAPM",
                                              std::string_view speed = "26400/28800",
                                              std::string_view lastCall = "00:12:34") {
  const auto row = [](std::string_view left, std::string_view leftValue, std::string_view right,
                      std::string_view rightValue) {
    std::string line(left);
    line.append(27 - left.size() - leftValue.size(), ' ');
    line += std::string(leftValue) + "      ";
    if (right.empty()) return line;
    line += right;
    line.append(28 - right.size() - rightValue.size(), ' ');
    return line + std::string(rightValue);
  };
  const auto value = [](std::string_view label, std::string_view text) {
    std::string line(label);
    line.append(22 - label.size(), ' ');
    return line + std::string(text);
  };
  return {"ATI6",
          "USRobotics Courier V.Everything Link Diagnostics...",
          "",
          row("Chars sent", "1730", "Chars Received", "571"),
          row("Chars lost", "0", "", ""),
          row("Octets sent", "1483", "Octets Received", "487"),
          row("Blocks sent", "85", "Blocks Received", "26"),
          row("Blocks resent", "4", "", ""),
          "",
          row("Retrains Requested", "1", "Retrains Granted", "2"),
          row("Line Reversals", "0", "Blers", "7"),
          row("Link Timeouts", "0", "Link Naks", "3"),
          "",
          value("Data Compression", "V42BIS 2048/32"),
          value("Equalization", "Long"),
          value("Fallback", "Enabled"),
          value("Protocol", protocol),
          value("Speed", speed),
          value("Last Call", lastCall),
          "",
          "Disconnect Reason is " + std::string(reason)};
}

// Lines of a mailer between the entries (FrontDoor's style, stamps with one blank).
inline std::string mailerLines(std::string_view eol = "\r\n") {
  return "+ 14:00:01 Connect 14400/ARQ/V42b" + std::string(eol) +
         "  14:00:09 Session with 2:5020/1" + std::string(eol) + ": 14:02:36 End of session" +
         std::string(eol);
}

}  // namespace korvex::stats::testlogs
