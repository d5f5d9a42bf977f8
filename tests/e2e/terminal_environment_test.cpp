// What reaches a terminal by the caller's environment: the locale's character set decides
// whether outside bytes show as code page 437 glyphs in UTF-8 or as '?', NO_COLOR takes the
// colours away and keeps the screen, TERM=dumb (or no TERM) gives plain lines.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/e2e_run_modem.h"
#include "support/e2e_run_texts.h"

namespace korvex::e2e {
namespace {

const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

// A reply whose bytes would act on a terminal: an erase of the display, and bytes 80h-FFh that
// a terminal not in UTF-8 takes as C1 controls (9Ah is DECID, 9Bh is CSI), some of them forming
// a UTF-8 sequence of their own (E2 88 9A).
const std::string hostileReply = "\r\nA\x1b[2J\xfb\x9a\x9b\xe2\x88\x9a" +
                                 std::string("B\r\nDisconnect Reason   \x80\xff\r\n\r\nOK\r\n");

RunResult runOnTerminal(const TempDir& dir, const Environment& environment,
                        const std::string& reply = {}) {
  std::vector<std::string> options;
  if (!reply.empty()) {
    writeFileBytes(dir.file("answer.bin"), reply);
    options = {"--answer", dir.file("answer.bin")};
  }
  ModemSimulator modem(modemBinary, options);
  Environment variables = environment;
  variables.emplace_back("KORVEX_COM1", modem.device());
  return runProgram(korvexBinary, {"COM1:", "x.log", "LONG"}, variables, OutputMode::terminal,
                    inDirectory(dir));
}

bool holdsHighBytes(std::string_view bytes) {
  for (const char character : bytes) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte >= 0x80) return true;
  }
  return false;
}

// Every control sequence (ESC [ ... final byte) of the output that sets colours or attributes.
std::vector<std::string> sgrSequences(std::string_view output) {
  std::vector<std::string> found;
  for (std::size_t at = output.find("\x1b["); at != std::string_view::npos;
       at = output.find("\x1b[", at + 1)) {
    std::size_t end = at + 2;
    while (end < output.size() && (output[end] < 0x40 || output[end] > 0x7e)) ++end;
    if (end < output.size() && output[end] == 'm') {
      found.emplace_back(output.substr(at, end - at + 1));
    }
  }
  return found;
}

TEST(TerminalLocaleTest, OutsideBytesAreGlyphsInUtf8AndQuestionMarksInTheCLocale) {
  TempDir utf8Dir;
  TempDir plainDir;
  RunResult utf8 = runOnTerminal(utf8Dir, {{"LANG", "C.UTF-8"}}, hostileReply);
  RunResult ascii = runOnTerminal(plainDir, {{"LANG", "C"}}, hostileReply);
  EXPECT_EQ(utf8.exitCode, 0);
  EXPECT_EQ(ascii.exitCode, 0);

  const std::string glyphLine = "A\u2190[2J\u221a\u00dc\u00a2\u0393\u00ea\u00dcB";
  EXPECT_NE(utf8.output.find(glyphLine), std::string::npos) << printable(utf8.output);
  EXPECT_NE(utf8.output.find("Disconnect Reason   \u00c7\u00a0"), std::string::npos);

  EXPECT_FALSE(holdsHighBytes(ascii.output)) << printable(ascii.output);
  EXPECT_NE(ascii.output.find("A?[2J??????B"), std::string::npos) << printable(ascii.output);
  EXPECT_NE(ascii.output.find("Disconnect Reason   ??"), std::string::npos);

  for (const RunResult* run : {&utf8, &ascii}) {
    EXPECT_EQ(run->output.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(run->cursorQueries, 1);
  }
  // The log keeps the modem's bytes whatever the screen showed.
  EXPECT_EQ(readFileBytes(utf8Dir.file("x.log")).find("\xfb\x9a\x9b"),
            readFileBytes(plainDir.file("x.log")).find("\xfb\x9a\x9b"));
  EXPECT_NE(readFileBytes(plainDir.file("x.log")).find("\xfb\x9a\x9b"), std::string::npos);
}

TEST(TerminalNoColorTest, DrawsTheScreenWithoutAnyColourOrBlinking) {
  TempDir dir;
  RunResult run = runOnTerminal(dir, {{"NO_COLOR", "1"}});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(sgrSequences(run.output), std::vector<std::string>{}) << printable(run.output);
  EXPECT_NE(run.output.find("\x1b[1;24r"), std::string::npos) << "still the screen";
  EXPECT_NE(terminalText(run.output).find(std::string(bannerText) + "\r\n"), std::string::npos);
  EXPECT_TRUE(terminalText(run.output).ends_with("Have fun!\x1b\x37\x1b[r\x1b\x38\x1b[?7h\r\n"))
      << printable(run.output);
}

struct PlainTermCase {
  std::string name;
  std::string term;
};

void PrintTo(const PlainTermCase& test, std::ostream* out) {
  *out << test.name;
}

class TerminalPlainTermTest : public testing::TestWithParam<PlainTermCase> {};

TEST_P(TerminalPlainTermTest, WritesPlainLinesWithoutEscapesQuestionsOrBells) {
  TempDir dir;
  const std::string reply = referenceReply(modemBinary, {}, "ATI2\r\n");
  RunResult run = runOnTerminal(dir, {{"TERM", GetParam().term}});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.cursorQueries, 0);
  const std::string plain =
      plainBanner() + plainLines(reportLinesOf(reply, true)) + "\nHave fun!\n";
  EXPECT_EQ(printable(run.output), printable(asTerminalLines(plain)));
}

INSTANTIATE_TEST_SUITE_P(Terms, TerminalPlainTermTest,
                         testing::Values(PlainTermCase{"Dumb", "dumb"}, PlainTermCase{"Unset", ""}),
                         [](const testing::TestParamInfo<PlainTermCase>& tested) {
                           return tested.param.name;
                         });

TEST(TerminalPlainTermTest, TheNoDriverPathRingsNoBellOnADumbTerminal) {
  TempDir dir;
  RunResult run = runProgram(korvexBinary, {"COM1:", "x.log"},
                             {{"TERM", "dumb"}, {"KORVEX_COM1", "/nonexistent"}},
                             OutputMode::terminal, inDirectory(dir));
  EXPECT_EQ(run.exitCode, 0);
  // Standard error is the same terminal: the reason follows the message.
  EXPECT_EQ(printable(run.output), printable(std::string(noDriverText) +
                                             "\r\nkorvex: COM1 is /nonexistent: No such file or "
                                             "directory\r\n"));
}

}  // namespace
}  // namespace korvex::e2e
