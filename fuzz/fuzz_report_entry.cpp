// The report entry appended to a log that already holds the mailer's lines, and that may end in
// an end-of-file mark or hold one as text (chosen by the input's length); the input is the
// report text.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "report/log_writer.h"
#include "support/fakes.h"

using korvex::fuzz::require;

namespace {

const std::string kLogPath = "MAILER.LOG";

struct OldLog {
  std::string_view bytes;
  std::string_view kept;  // what stays in front of the entry: all but the marks it covers
};
constexpr OldLog kOldLogs[] = {
    {"mailer line\r\n", "mailer line\r\n"},
    {"mailer line\r\n\x1a", "mailer line\r\n"},
    {"mailer line\r\n\x1a\x1a", "mailer line\r\n"},
    {"mailer\x1a line\r\n", "mailer\x1a line\r\n"},
};
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kEntryEnd = " \r\n";

bool isDigit(char c, char highest = '9') {
  return c >= '0' && c <= highest;
}

// hh:mm:ss with hours 00..23 and minutes and seconds 00..59.
bool isStamp(std::string_view s) {
  return s.size() == 8 && isDigit(s[0], '2') && isDigit(s[1]) && (s[0] < '2' || s[1] <= '3') &&
         s[2] == ':' && isDigit(s[3], '5') && isDigit(s[4]) && s[5] == ':' && isDigit(s[6], '5') &&
         isDigit(s[7]);
}

// The report text without its line ends: every CR and an LF right after a CR.
std::string withoutLineEnds(std::string_view text) {
  std::string kept;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    if (text[i] == '\n' && i > 0 && text[i - 1] == '\r') continue;
    kept.push_back(text[i]);
  }
  return kept;
}

// Control bytes in caret notation as `cat -v` shows them; every other byte as it is.
std::string caretForm(std::string_view text) {
  std::string shown;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\t') || byte == 0x7f) {
      shown.push_back('^');
      shown.push_back(static_cast<char>(byte ^ 0x40));
    } else {
      shown.push_back(c);
    }
  }
  return shown;
}

// No byte below 20h but the tab and CR LF pairs, and no 7Fh.
bool onlyTextAndLineEnds(std::string_view entry) {
  for (std::size_t i = 0; i < entry.size(); ++i) {
    auto byte = static_cast<unsigned char>(entry[i]);
    bool lineEnd = (entry[i] == '\r' && i + 1 < entry.size() && entry[i + 1] == '\n') ||
                   (entry[i] == '\n' && i > 0 && entry[i - 1] == '\r');
    if ((byte < 0x20 && entry[i] != '\t' && !lineEnd) || byte == 0x7f) return false;
  }
  return true;
}

std::size_t expectedLines(std::string_view text) {
  std::size_t crs = 0;
  for (char c : text) crs += c == '\r' ? 1 : 0;
  bool endsInLineEnd = text.ends_with('\r') || text.ends_with(kCrLf);
  return crs + (endsInLineEnd ? 0 : 1);
}

struct Lines {
  std::string characters;  // the lines' characters without prefix, stamp and line end
  std::size_t count = 0;
};

// Takes the report lines apart: "+ " on the first and "  " on the others, the stamp, two
// blanks, the line's characters (never a CR), CR LF.
Lines readLines(std::string_view body) {
  Lines lines;
  while (!body.empty()) {
    require(body.starts_with(lines.count == 0 ? "+ " : "  "), "a report line has a wrong prefix");
    require(body.size() >= 12 && isStamp(body.substr(2, 8)), "a report line has no time stamp");
    require(body.substr(10, 2) == "  ", "no two blanks after a time stamp");
    body.remove_prefix(12);
    std::size_t cr = body.find('\r');
    require(cr != std::string_view::npos && body.substr(cr).starts_with(kCrLf),
            "a report line does not end in CR LF");
    lines.characters.append(body.substr(0, cr));
    body.remove_prefix(cr + 2);
    ++lines.count;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > static_cast<std::size_t>(korvex::Text::maxLength)) return 0;
  korvex::Text report(std::string_view(reinterpret_cast<const char*>(data), size));

  const OldLog& old = kOldLogs[size % std::size(kOldLogs)];
  korvex::support::FakePlatform host;
  host.logs.files[kLogPath] = std::string(old.bytes);
  // Each stamp a little later than the one before, so that a long entry's stamps cross midnight.
  host.clock.setTimeOfDay(korvex::support::kHundredthsPerDay - 150);
  host.clock.stepPerReading = 37;
  korvex::LogWriter(host.logs, host.console, host.clock).writeReportEntry(report, kLogPath);

  std::string log = host.logs.files[kLogPath];
  require(log.size() > old.bytes.size(), "the log did not grow");
  require(log.starts_with(old.kept), "the log lost or changed its old bytes");
  std::string_view entry = std::string_view(log).substr(old.kept.size());
  require(onlyTextAndLineEnds(entry), "the entry holds a control byte other than tab and CR LF");
  std::string head = std::string(kEntryEnd) + std::string(korvex::reportHeaderLine) + "\r\n";
  require(entry.starts_with(head), "the entry does not start with a blank line and the header");
  require(entry.size() >= head.size() + kEntryEnd.size() && entry.ends_with(kEntryEnd),
          "the entry does not end with a blank line");
  entry.remove_prefix(head.size());
  entry.remove_suffix(kEntryEnd.size());

  Lines lines = readLines(entry);
  std::string expected = withoutLineEnds(report.view());
  require(lines.characters == caretForm(expected),
          "the log lost, added or changed report characters (plain or in caret form)");
  require(lines.count == expectedLines(report.view()), "wrong number of report lines");
  require(host.renderer.characters == expected.size(), "the screen did not get every character");
  return 0;
}
