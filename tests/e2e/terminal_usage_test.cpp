// The usage text as a terminal shows it: after a help request right below the command line,
// also from the last row, and in brown below the banner after a log that cannot be opened; the
// same texts as plain lines when standard output is a file.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/e2e_run_texts.h"
#include "support/e2e_tmux.h"

namespace korvex::e2e {
namespace {

const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

const int usageRows = static_cast<int>(usageLines().size());
constexpr int helpExit = 255;
constexpr int logAccessError = 75;

constexpr int lightGrey = 7;
constexpr int brown = 6;
constexpr int lightCyan = 11;
constexpr int blinkingLightCyan = 27;
constexpr int black = 0;

ShellPane korvexShell() {
  return ShellPane({{"korvex", korvexBinary}});
}

// The usage lines from `firstRow` on in `colour` on black, then "Have fun!" blinking.
void expectUsage(const PaneScreen& screen, int firstRow, int colour) {
  const std::vector<std::string> lines = usageLines();
  for (int index = 0; index < usageRows; ++index) {
    const std::string& line = lines[static_cast<std::size_t>(index)];
    int row = firstRow + index;
    if (line.empty()) {
      EXPECT_TRUE(rowsBlank(screen, row, row));
    } else {
      EXPECT_TRUE(rowShows(screen, row, line, colour, black));
    }
  }
  EXPECT_TRUE(rowShows(screen, firstRow + usageRows, haveFunText, blinkingLightCyan, black));
}

class TerminalHelpRequestTest : public testing::TestWithParam<std::string> {};

TEST_P(TerminalHelpRequestTest, ShowsTheUsageBelowTheCommandAndGivesThePromptBack) {
  ShellPane shell = korvexShell();
  const std::string command = GetParam().empty() ? "korvex" : "korvex " + GetParam();

  EXPECT_EQ(shell.runAndMark(command), helpExit);
  PaneScreen screen = shell.waitForPrompt();

  EXPECT_EQ(screen.rowText(1), "$ " + command + "; mark");
  expectUsage(screen, 2, lightGrey);
  const int promptRow = 2 + usageRows + 1;
  EXPECT_EQ(screen.rowText(promptRow), "$");
  EXPECT_TRUE(screen.cell(promptRow, 1).plain());
  EXPECT_EQ(shell.pane().cursor(), (CursorPosition{promptRow, 3}));
  EXPECT_TRUE(shell.scrollsWholeInDefaultColours());
}

INSTANTIATE_TEST_SUITE_P(Requests, TerminalHelpRequestTest, testing::Values("/h", "'?'", ""),
                         [](const testing::TestParamInfo<std::string>& tested) {
                           return tested.param == "/h"    ? std::string("SlashH")
                                  : tested.param == "'?'" ? std::string("QuestionMark")
                                                          : std::string("NoArguments");
                         });

TEST(TerminalHelpFromTheLastRowTest, ScrollsTheTextUpFromRow24AndLeavesRow25Alone) {
  ShellPane shell = korvexShell();
  shell.runAndMark("printf '\\033[H\\033[2J'; seq 1 40");
  shell.waitForPrompt();
  ASSERT_EQ(shell.pane().cursor().row, paneRows) << "the prompt stands on the last row";

  EXPECT_EQ(shell.runAndMark("korvex /h"), helpExit);
  PaneScreen screen = shell.waitForPrompt();

  // The command line went up by one row with the whole screen, then by one row for each of the
  // 11 lines that KORVEX wrote into rows 1 to 24.
  const int commandRow = paneRows - 2 - (usageRows + 1);
  for (int row = 1; row < commandRow; ++row) {
    EXPECT_EQ(screen.rowText(row), std::to_string(40 - (commandRow - 1) + row)) << "row " << row;
  }
  EXPECT_EQ(screen.rowText(commandRow), "$ korvex /h; mark");
  expectUsage(screen, commandRow + 1, lightGrey);
  EXPECT_EQ(screen.rowText(24), "$");
  EXPECT_EQ(shell.pane().cursor(), (CursorPosition{24, 3}));
  EXPECT_TRUE(rowsBlank(screen, 25, 25));
  EXPECT_TRUE(shell.scrollsWholeInDefaultColours());
}

TEST(TerminalLogFailureTest, ShowsTheUsageInBrownBelowTheBanner) {
  ModemSimulator modem(modemBinary);
  ShellPane shell = korvexShell();
  std::filesystem::create_directory(shell.workFile("logdir"));
  shell.clearWithLastRow("row 25 stays");
  shell.runAndMark("seq 1 20");  // rows that the banner's clear must empty
  shell.waitForPrompt();

  // The reason goes to standard error, kept apart here so the screen shows only the run.
  EXPECT_EQ(
      shell.runAndStay("KORVEX_COM1=" + modem.device() + " korvex COM1: logdir LONG 2> err.txt"),
      logAccessError);
  EXPECT_EQ(readFileBytes(shell.workFile("err.txt")), "korvex: logdir: Is a directory\n");
  PaneScreen screen = shell.pane().capture();

  EXPECT_TRUE(modem.waitForRecorded("ATI2\r\n"));
  EXPECT_TRUE(rowShows(screen, 1, bannerText, lightCyan, black));
  EXPECT_TRUE(rowsBlank(screen, 2, 2));
  expectUsage(screen, 3, brown);
  EXPECT_EQ(shell.pane().cursor(), (CursorPosition{3 + usageRows + 1, 1}));
  EXPECT_TRUE(rowsBlank(screen, 3 + usageRows + 1, 24));
  EXPECT_EQ(screen.rowText(25), "row 25 stays");
  shell.carryOn();
  EXPECT_TRUE(shell.scrollsWholeInDefaultColours());
}

// With standard output redirected to a file from the same shell: the texts as plain lines, and
// nothing of KORVEX on the terminal.
struct PlainUsageCase {
  std::string name;
  std::string arguments;
  bool needsModem;
  std::string expected;
  int exitCode;
};

// Names the case in test listings.
void PrintTo(const PlainUsageCase& test, std::ostream* out) {
  *out << test.name;
}

class TerminalPlainUsageTest : public testing::TestWithParam<PlainUsageCase> {};

TEST_P(TerminalPlainUsageTest, WritesPlainLinesAndNothingToTheTerminal) {
  const PlainUsageCase& test = GetParam();
  std::optional<ModemSimulator> modem;
  if (test.needsModem) modem.emplace(modemBinary);
  ShellPane shell = korvexShell();
  std::filesystem::create_directory(shell.workFile("logdir"));
  const std::string command = (modem ? "KORVEX_COM1=" + modem->device() + " " : std::string()) +
                              "korvex" + test.arguments + " > out.txt 2> err.txt";

  EXPECT_EQ(shell.runAndMark(command), test.exitCode);
  PaneScreen screen = shell.waitForPrompt();

  shell.expectOnlyPlainOutput(command, screen, test.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminalPlainUsageTest,
    testing::Values(PlainUsageCase{"SlashH", " /h", false, plainUsage(), helpExit},
                    PlainUsageCase{"QuestionMark", " '?'", false, plainUsage(), helpExit},
                    PlainUsageCase{"NoArguments", "", false, plainUsage(), helpExit},
                    PlainUsageCase{"LogIsADirectory", " COM1: logdir LONG", true,
                                   plainBanner() + plainUsage(), logAccessError}),
    [](const testing::TestParamInfo<PlainUsageCase>& tested) { return tested.param.name; });

}  // namespace
}  // namespace korvex::e2e
