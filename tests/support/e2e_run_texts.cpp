// The program's texts and entries as the end-to-end tests expect them.

#include "support/e2e_run_texts.h"

#include <cctype>
#include <cstdio>
#include <utility>

namespace korvex::e2e {
namespace {

constexpr std::string_view crLf = "\r\n";

bool isDigit(char byte) {
  return std::isdigit(static_cast<unsigned char>(byte)) != 0;
}

// hh:mm:ss at `at`, with digits where the letters stand.
bool stampAt(std::string_view line, std::size_t at) {
  // The length is checked first, so the loop can index freely and callers may count on eight
  // characters from `at`.
  if (line.size() < at + maskedStamp.size()) return false;
  for (std::size_t i = 0; i < maskedStamp.size(); ++i) {
    char byte = line[at + i];
    if (maskedStamp[i] == ':' ? byte != ':' : !isDigit(byte)) return false;
  }
  return true;
}

std::string maskedLine(std::string_view line) {
  std::string masked(line);
  // A report line is a two-character lead, the stamp at 2 to 9 and two blanks from 10, as in "+
  // 12:34:56  FCS Errors". stampAt() comes first because it ensures the ten characters that
  // substr(10) needs.
  bool reportLine = (line.starts_with("+ ") || line.starts_with("  ")) && stampAt(line, 2) &&
                    line.substr(10).starts_with("  ");
  // The not-listening line is the stamp and two blanks and nothing more: 8 + 2 = 10 characters.
  bool notListeningLine = line.size() == 10 && stampAt(line, 0) && line.ends_with("  ");
  if (reportLine) masked.replace(2, maskedStamp.size(), maskedStamp);
  if (notListeningLine) masked.replace(0, maskedStamp.size(), maskedStamp);
  return masked;
}

}  // namespace

std::string plainUsage() {
  return plainLines(usageLines()) + std::string(haveFunText) + "\n";
}

std::string plainBanner() {
  return std::string(bannerText) + "\n\n";
}

std::string maskStamps(std::string_view log) {
  std::string masked;
  while (!log.empty()) {
    // Lines end at CR LF; a lone CR or LF stays part of its line. A last piece without a line end
    // is masked too and gets none added, so a log cut short still compares as such.
    std::size_t end = log.find(crLf);
    std::size_t length = end == std::string_view::npos ? log.size() : end;
    masked += maskedLine(log.substr(0, length));
    if (end == std::string_view::npos) break;
    masked += crLf;
    log.remove_prefix(end + crLf.size());
  }
  return masked;
}

std::string reportEntry(const std::vector<std::string>& lines) {
  std::string entry = " \r\n" + std::string(reportHeader) + "\r\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The first line is led by "+ ", the others by two blanks, which keeps the stamps in one
    // column.
    entry += (i == 0 ? "+ " : "  ") + std::string(maskedStamp) + "  " + lines[i] + "\r\n";
  }
  return entry + " \r\n";
}

std::string notListeningEntry() {
  return " \r\n" + std::string(shortHeader) + "\r\n" + std::string(maskedStamp) + "  \r\n";
}

std::string plainLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

std::vector<std::string> simulatorReportLines(std::string_view reason) {
  return {
      "ZyXEL U-MODEM LINK STATUS REPORT",
      "Chars Sent       48213   Chars Received   157342",
      "Octets Sent      31877   Octets Received   98460",
      "Blocks Sent        412   Blocks Received    1187",
      "Blocks Resent        2   Max Outstanding       8",
      "Max Block Size     128   Retrain Requested     0",
      "Link Duration        8   Retrain Granted       1",
      "T401 Timeouts        1   T402 Timeouts         0",
      "FCS Errors           3   Round Trip Delay     12",
      "Xmitter Underrun     0   Receiver Overrun      0",
      "Last Speed/Protocol Connect 14400/ARQ/V42b",
      "Disconnect Reason   " + std::string(reason),
  };
}

std::vector<std::string> reportLinesOf(std::string_view reply, bool longMode) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < reply.size(); ++i) {
    if (reply[i] != '\r') {
      // A line is ended by its CR, so the LF right after it is dropped. An LF anywhere else counts
      // as text: "a\nb\r\n" gives one line that holds the LF.
      if (reply[i] != '\n' || i == 0 || reply[i - 1] != '\r') line += reply[i];
      continue;
    }
    // The OK and what follows it are left out. Text after the last CR is not a complete line and
    // is not returned either.
    if (line == "OK") break;
    if (!line.empty()) lines.push_back(line);
    line.clear();
  }
  if (longMode) return lines;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("Disconnect") != std::string::npos) {
      // In short mode the first match and all lines after it are kept; without a match the whole
      // list is returned below.
      return {lines.begin() + static_cast<std::ptrdiff_t>(i), lines.end()};
    }
  }
  return lines;
}

std::string terminalText(std::string_view output) {
  for (auto [first, second] : {std::pair{autowrapOff, cursorQuery}, {cursorQuery, autowrapOff}}) {
    // At most one opening is removed, so the same sequences later in the output remain visible to
    // the test.
    if (output.starts_with(first + second)) {
      output.remove_prefix(first.size() + second.size());
      break;
    }
  }
  std::string folded;
  for (std::size_t i = 0; i < output.size(); ++i) {
    // Skipping one CR here is enough: of "\r\r\n" the next two bytes are copied as "\r\n". A plain
    // "\r\n", which the program sent as a bare LF, is left alone.
    if (output.substr(i).starts_with("\r\r\n")) continue;
    folded += output[i];
  }
  return folded;
}

std::string asTerminalLines(std::string_view plain) {
  std::string text;
  for (char byte : plain) {
    if (byte == '\n') text += '\r';
    text += byte;
  }
  return text;
}

}  // namespace korvex::e2e
