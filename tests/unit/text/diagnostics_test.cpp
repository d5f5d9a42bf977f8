/*
 * Compares messages with literal strings and with the manual page, which is read from the path in
 * KORVEX_MANUAL and reduced to plain text before the search.
 */
#include "text/diagnostics.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace korvex {
namespace {

// The DIAGNOSTICS section of the manual as its reader sees the words: requests dropped, quotes
// and escapes undone, lines joined by blanks.
std::string manualDiagnostics() {
  std::ifstream manual(KORVEX_MANUAL);
  std::string line;
  std::string section;
  bool inSection = false;
  while (std::getline(manual, line)) {
    // Any other .SH line closes the section. A manual that cannot be opened yields no lines and so
    // an empty result, which the test reports.
    if (line.starts_with(".SH")) {
      inSection = line == ".SH DIAGNOSTICS";
      continue;
    }
    if (!inSection || line.starts_with(".")) continue;
    // The backslash escape comes last: undone first, \e(lq would turn into \(lq and then into a
    // quote.
    for (const auto& [escape, shown] : {std::pair<std::string, std::string>{"\\(lq", "\""},
                                        {"\\(rq", "\""},
                                        {"\\-", "-"},
                                        {"\\e", "\\"}}) {
      // The search resumes behind the inserted text, so \ee becomes \e and is not undone a second
      // time.
      for (std::size_t at = line.find(escape); at != std::string::npos;
           at = line.find(escape, at + shown.size())) {
        line.replace(at, escape.size(), shown);
      }
    }
    section += line + " ";
  }
  return section;
}

TEST(DiagnosticsTest, TheManualListsEveryWordingOfTheLines) {
  const std::string manual = manualDiagnostics();
  ASSERT_FALSE(manual.empty()) << "no DIAGNOSTICS in " << KORVEX_MANUAL;
  for (std::string_view text : diagnosticTexts) {
    EXPECT_NE(manual.find(text), std::string::npos) << "the manual does not name: " << text;
  }
}

// Port indexes count from 0, so 7 is COM8; an empty device leaves out the parentheses.
TEST(DiagnosticsTest, TheEndsThatExit0SayWhy) {
  EXPECT_EQ(noAnswerReason(0, "/dev/ttyS1", 20).text(),
            "no answer from the modem on COM1 (/dev/ttyS1) within 20 s");
  EXPECT_EQ(answeredErrorReason("ATXYZ").text(), "the modem answered ERROR to ATXYZ");
  EXPECT_EQ(wentAwayReason(1, "/dev/ttyUSB0").text(), "COM2 (/dev/ttyUSB0) went away");
  EXPECT_EQ(endedByReason(15).text(), "ended by SIGTERM");
  EXPECT_EQ(portAndDevice(7, ""), "COM8");
}

// The third note equals the first and adds no line, although another came between. Where the text
// is empty, error number 2 supplies the wording.
TEST(DiagnosticsTest, AReasonNotedAgainIsOneLine) {
  Diagnostics diagnostics;
  diagnostics.note(HostReason{"", 0, "no log file named"});
  diagnostics.note(HostReason{"x.log", 2, ""});
  diagnostics.note(HostReason{"", 0, "no log file named"});
  EXPECT_EQ(diagnostics.lines(),
            (std::vector<std::string>{"korvex: no log file named",
                                      "korvex: x.log: No such file or directory"}));
}

}  // namespace
}  // namespace korvex
