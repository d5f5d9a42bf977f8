// Runs against the modem simulator as a terminal shows them: the banner, the report in its
// colours, "Have fun!" with its line ended, a silent modem, outside bytes in the reply and
// the missing driver; and the same runs with standard output redirected to a file.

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

constexpr int cyan = 3;
constexpr int lightGrey = 7;
constexpr int lightCyan = 11;
constexpr int lightRed = 12;
constexpr int blinkingLightCyan = 27;
constexpr int black = 0;

// The silent modem's 20 seconds, and room for a loaded machine.
constexpr Millis silentRunTimeout{60000};

const std::string banner = "KORVEX, loggs your ZyXEL's disconnect-reason; TELMAROVE";
const std::string noDriverMessage = "no fossil to be activated !!!";
const std::string lastRowText = "row 25 stays";

struct ShownLine {
  std::string text;
  int colour;
};

const std::string hangUp = simulatorReportLines().back();

// The simulator's ATI2 report, echo first, as a long-mode run shows it: the last line, the
// disconnect reason, in its own colour.
std::vector<ShownLine> longModeReport() {
  std::vector<ShownLine> shown{{"ATI2", cyan}};
  for (const std::string& line : simulatorReportLines()) shown.push_back({line, cyan});
  shown.back().colour = lightRed;
  return shown;
}

const std::vector<ShownLine> longReport = longModeReport();

// The only line of a short report is its first, never in the disconnect colour.
const std::vector<ShownLine> shortReport = {{hangUp, cyan}};

// A reply with bytes that a terminal would take as commands: erase the screen, set the title,
// ring the bell; and NUL and the DOS end-of-file mark.
const std::string outsideReply = "\r\nA\x1b[2JB\r\nC\x1b]0;x\aD\r\nE" + std::string(1, '\0') +
                                 "F\x1aG\aH\r\nDisconnect Reason   Outside\r\n\r\nOK\r\n";
const std::string leftArrow = "\u2190";   // ESC
const std::string bullet = "\u2022";      // BEL
const std::string rightArrow = "\u2192";  // 1Ah
const std::vector<ShownLine> outsideReport = {
    {"ATI2", cyan},
    {"A" + leftArrow + "[2JB", cyan},
    {"C" + leftArrow + "]0;x" + bullet + "D", cyan},
    {"E F" + rightArrow + "G" + bullet + "H", cyan},
    {"Disconnect Reason   Outside", lightRed},
};

// What the simulator is told, and what the run is given.
struct ModemSetup {
  std::vector<std::string> options;
  std::string answer;  // the bytes of --answer FILE; empty for the simulator's own replies
};

class Modem {
 public:
  explicit Modem(const ModemSetup& setup) : simulator_(modemBinary, optionsFor(setup)) {}
  const std::string& device() const { return simulator_.device(); }

 private:
  std::vector<std::string> optionsFor(const ModemSetup& setup) {
    std::vector<std::string> options = setup.options;
    if (!setup.answer.empty()) {
      writeFileBytes(answerDir_.file("answer.bin"), setup.answer);
      options.insert(options.end(), {"--answer", answerDir_.file("answer.bin")});
    }
    return options;
  }

  TempDir answerDir_;
  ModemSimulator simulator_;
};

ShellPane korvexShell() {
  return ShellPane({{"korvex", korvexBinary}});
}

// Text on every row up to the prompt on row 22 and on row 25: what the run's clear must remove,
// and what it must leave.
void fillScreen(const ShellPane& shell) {
  shell.clearWithLastRow(lastRowText);
  shell.runAndMark("seq 1 20");
  shell.waitForPrompt();
}

std::string runCommand(const std::string& device, const std::string& modeWord) {
  return "KORVEX_COM1=" + device + " korvex COM1: x.log" + (modeWord.empty() ? "" : " ") + modeWord;
}

std::string plainRun(const std::vector<ShownLine>& report) {
  std::string text = banner + "\n\n";
  for (const ShownLine& line : report) text += line.text + "\n";
  return text + "\nHave fun!\n";
}

// " " CR LF, the short header line, then the time stamp hh:mm:ss and two blanks on a closed line.
bool isNotListeningEntry(std::string_view log) {
  const std::string_view head =
      " \r\n--------  KORVEX, loggs ZyXEL's disconnect-reason; TELMAROVE\r\n";
  const std::string_view tail = "  \r\n";
  if (log.size() != head.size() + 8 + tail.size() || !log.starts_with(head) ||
      !log.ends_with(tail)) {
    return false;
  }
  std::string_view stamp = log.substr(head.size(), 8);
  for (std::size_t at = 0; at < stamp.size(); ++at) {
    bool digit = stamp[at] >= '0' && stamp[at] <= '9';
    if (at % 3 == 2 ? stamp[at] != ':' : !digit) return false;
  }
  return true;
}

// The banner, an empty row, the report, an empty row and "Have fun!", its line ended at the end
// of the run so that the cursor stands at the start of the next row; nothing more up to row 24,
// and row 25 as it was.
void expectRunScreen(const ShellPane& shell, const std::vector<ShownLine>& report) {
  PaneScreen screen = shell.pane().capture();
  EXPECT_TRUE(rowShows(screen, 1, banner, lightCyan, black));
  EXPECT_TRUE(rowsBlank(screen, 2, 2));
  int row = 3;
  for (const ShownLine& line : report)
    EXPECT_TRUE(rowShows(screen, row++, line.text, line.colour, black));
  EXPECT_TRUE(rowsBlank(screen, row, row));
  const int haveFunRow = row + 1;
  EXPECT_TRUE(rowShows(screen, haveFunRow, "Have fun!", blinkingLightCyan, black));
  EXPECT_EQ(shell.pane().cursor(), (CursorPosition{haveFunRow + 1, 1}));
  EXPECT_TRUE(rowsBlank(screen, haveFunRow + 1, 24));
  EXPECT_EQ(screen.rowText(25), lastRowText);
}

struct ReportCase {
  std::string name;
  std::string modeWord;
  ModemSetup modem;
  std::vector<ShownLine> report;
};

// Names the case in test listings.
void PrintTo(const ReportCase& test, std::ostream* out) {
  *out << test.name;
}

class TerminalReportRunTest : public testing::TestWithParam<ReportCase> {};

TEST_P(TerminalReportRunTest, ShowsTheReportInItsColoursAndEndsTheLineOfHaveFun) {
  const ReportCase& test = GetParam();
  Modem modem(test.modem);
  ShellPane shell = korvexShell();
  fillScreen(shell);

  EXPECT_EQ(shell.runAndStay(runCommand(modem.device(), test.modeWord)), 0);

  expectRunScreen(shell, test.report);
  EXPECT_EQ(shell.pane().format("#{window_bell_flag}"), "0") << "no bell rang";
  EXPECT_NE(readFileBytes(shell.workFile("x.log")).find(test.report.back().text + "\r\n"),
            std::string::npos);
  shell.carryOn();
  EXPECT_TRUE(shell.scrollsWholeInDefaultColours());
}

INSTANTIATE_TEST_SUITE_P(
    Replies, TerminalReportRunTest,
    testing::Values(ReportCase{"LongMode", "LONG", {}, longReport},
                    ReportCase{"ShortMode", "", {}, shortReport},
                    ReportCase{"OutsideBytes", "LONG", {{}, outsideReply}, outsideReport}),
    [](const testing::TestParamInfo<ReportCase>& tested) { return tested.param.name; });

TEST(TerminalSilentModemTest, LeavesTheBannerAloneOnTheScreen) {
  Modem modem({{"--silent"}, {}});
  ShellPane shell = korvexShell();
  fillScreen(shell);

  EXPECT_EQ(shell.runAndStay(runCommand(modem.device(), "LONG"), silentRunTimeout), 0);

  PaneScreen screen = shell.pane().capture();
  EXPECT_TRUE(rowShows(screen, 1, banner, lightCyan, black));
  EXPECT_TRUE(rowsBlank(screen, 2, 2));
  // Standard error says why, where the screen left the cursor once it was given back.
  EXPECT_EQ(screen.rowText(3),
            "korvex: no answer from the modem on COM1 (" + modem.device() + ") within 20 s");
  EXPECT_TRUE(rowsBlank(screen, 4, 24));
  EXPECT_EQ(screen.rowText(25), lastRowText);
  EXPECT_EQ(shell.pane().cursor(), (CursorPosition{4, 1}));
  EXPECT_TRUE(isNotListeningEntry(readFileBytes(shell.workFile("x.log"))));
  shell.carryOn();
  EXPECT_TRUE(shell.scrollsWholeInDefaultColours());
}

TEST(TerminalNoDriverTest, WritesTheMessageFromRow24AndScrollsOnlyRows1To24) {
  ShellPane shell = korvexShell();
  shell.clearWithLastRow(lastRowText);
  ASSERT_EQ(shell.pane().format("#{window_bell_flag}"), "0");

  // The reason goes to standard error, kept apart here so the screen shows only the run.
  EXPECT_EQ(shell.runAndStay("KORVEX_COM1=/nonexistent korvex COM1: x.log 2> err.txt"), 0);
  EXPECT_EQ(readFileBytes(shell.workFile("err.txt")),
            "korvex: COM1 is /nonexistent: No such file or directory\n");

  PaneScreen screen = shell.pane().capture();
  // Its line end on row 24 moved rows 1 to 24 up, the command line out of sight.
  EXPECT_TRUE(rowsBlank(screen, 1, 22));
  EXPECT_TRUE(rowShows(screen, 23, 11, noDriverMessage, lightGrey, black));
  EXPECT_TRUE(rowsBlank(screen, 24, 24));
  EXPECT_EQ(screen.rowText(25), lastRowText);
  EXPECT_EQ(shell.pane().cursor(), (CursorPosition{24, 1}));
  EXPECT_EQ(shell.pane().format("#{window_bell_flag}"), "1") << "the bell rang";
  EXPECT_FALSE(std::filesystem::exists(shell.workFile("x.log")));
  shell.carryOn();
  EXPECT_TRUE(shell.scrollsWholeInDefaultColours());
}

// Standard output redirected to a file from the same shell: the texts as plain lines, and
// nothing of KORVEX on the terminal, not even the bell.
struct PlainRunCase {
  std::string name;
  std::optional<ModemSetup> modem;  // nothing: no driver
  std::string modeWord;
  std::string expected;
};

// Names the case in test listings.
void PrintTo(const PlainRunCase& test, std::ostream* out) {
  *out << test.name;
}

class TerminalPlainRunTest : public testing::TestWithParam<PlainRunCase> {};

TEST_P(TerminalPlainRunTest, WritesPlainLinesAndNothingToTheTerminal) {
  const PlainRunCase& test = GetParam();
  std::optional<Modem> modem;
  if (test.modem) modem.emplace(*test.modem);
  ShellPane shell = korvexShell();
  const std::string command =
      runCommand(modem ? modem->device() : "/nonexistent", test.modeWord) + " > out.txt 2> err.txt";

  EXPECT_EQ(shell.runAndMark(command, silentRunTimeout), 0);
  PaneScreen screen = shell.waitForPrompt();

  shell.expectOnlyPlainOutput(command, screen, test.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TerminalPlainRunTest,
    testing::Values(
        PlainRunCase{"LongMode", ModemSetup{}, "LONG", plainRun(longReport)},
        PlainRunCase{"ShortMode", ModemSetup{}, "", plainRun(shortReport)},
        PlainRunCase{"OutsideBytes", ModemSetup{{}, outsideReply}, "LONG", plainRun(outsideReport)},
        PlainRunCase{"SilentModem", ModemSetup{{"--silent"}, {}}, "LONG", banner + "\n\n"},
        PlainRunCase{"NoDriver", std::nullopt, "", noDriverMessage + "\n"}),
    [](const testing::TestParamInfo<PlainRunCase>& tested) { return tested.param.name; });

}  // namespace
}  // namespace korvex::e2e
