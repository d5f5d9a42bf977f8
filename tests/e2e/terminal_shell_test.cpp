// A run in a shell as a sysop has it, in tmux with scroll-on-clear off: a window too small for
// the screen gets plain lines in colour that the terminal wraps; the clear keeps what the
// terminal showed in its scrollback; the prompt after the run starts on a line of its own; and
// keys typed ahead of the run reach the shell after it.

#include <gtest/gtest.h>

#include <algorithm>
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
constexpr int lightCyan = 11;
constexpr int lightRed = 12;
constexpr int blinkingLightCyan = 27;

ShellPane korvexShell(PaneSize size = {}) {
  return ShellPane({{"korvex", korvexBinary}}, size);
}

std::string runCommand(const ModemSimulator& modem) {
  return "KORVEX_COM1=" + modem.device() + " korvex COM1: x.log LONG";
}

// Where a line stands in the history, from `from` on; the history's size when it is not there.
std::size_t indexOf(const std::vector<std::string>& history, const std::string& line,
                    std::size_t from = 0) {
  auto found = std::find(history.begin() + static_cast<std::ptrdiff_t>(from), history.end(), line);
  return static_cast<std::size_t>(found - history.begin());
}

// The first row of the screen that begins with `text`; 0 when none does.
int rowStartingWith(const PaneScreen& screen, const std::string& text) {
  for (int row = 1; row <= screen.rows(); ++row) {
    if (screen.rowText(row).starts_with(text)) return row;
  }
  return 0;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(TerminalSmallWindowTest, ShowsEveryCharacterOfTheLongLinesInTheirColours) {
  const std::string longLine = "TX Data Characters  " + std::string(45, '7') + std::string(45, '9');
  const std::string lastLine =
      "Disconnect Reason   Remote hang-up after a very long retrain, line quality poor";
  TempDir answerDir;
  writeFileBytes(answerDir.file("answer.bin"),
                 "\r\n" + longLine + "\r\n" + lastLine + "\r\n\r\nOK\r\n");
  ModemSimulator modem(modemBinary, {"--answer", answerDir.file("answer.bin")});
  ShellPane shell = korvexShell({20, 60});

  const std::string command = runCommand(modem);
  EXPECT_EQ(shell.runAndMark(command), 0);
  PaneScreen screen = shell.waitForPrompt();

  // The run's lines follow the command line, each whole once the terminal's wraps are joined.
  const std::vector<std::string> history = shell.pane().history();
  const std::size_t commandAt = indexOf(history, "$ " + command + "; mark");
  ASSERT_LT(commandAt, history.size()) << joined(history);
  const std::vector<std::string> expected = {
      std::string(bannerText), "", "ATI2", longLine, lastLine, "", "Have fun!", "$"};
  for (std::size_t at = 0; at < expected.size(); ++at) {
    ASSERT_LT(commandAt + 1 + at, history.size()) << joined(history);
    EXPECT_EQ(history[commandAt + 1 + at], expected[at]) << joined(history);
  }

  const int longRow = rowStartingWith(screen, "TX Data");
  const int lastRow = rowStartingWith(screen, "Disconnect");
  const int bannerRow = rowStartingWith(screen, std::string(bannerText.substr(0, 20)));
  const int haveFunRow = rowStartingWith(screen, "Have fun!");
  ASSERT_TRUE(longRow > 0 && lastRow > 0 && bannerRow > 0 && haveFunRow > 0) << screen.text();
  EXPECT_EQ(screen.rowText(longRow), longLine.substr(0, 60)) << "wrapped by the terminal";
  EXPECT_EQ(screen.cell(bannerRow, 1).pcForeground(), lightCyan);
  EXPECT_EQ(screen.cell(longRow, 1).pcForeground(), cyan);
  EXPECT_EQ(screen.cell(longRow + 1, 50).pcForeground(), cyan) << "the wrapped part too";
  EXPECT_EQ(screen.cell(lastRow, 1).pcForeground(), lightRed);
  EXPECT_EQ(screen.cell(haveFunRow, 1).pcForeground(), blinkingLightCyan);
  EXPECT_TRUE(screen.cell(haveFunRow + 1, 1).plain()) << "the prompt in the terminal's colours";
  EXPECT_EQ(shell.pane().cursor(), (CursorPosition{haveFunRow + 1, 3}));
  EXPECT_EQ(shell.pane().format("#{window_bell_flag}"), "0");
}

TEST(TerminalScrollbackTest, TheClearKeepsWhatTheTerminalShowedInItsScrollback) {
  ModemSimulator modem(modemBinary);
  ShellPane shell = korvexShell();
  ASSERT_EQ(shell.pane().format("#{scroll-on-clear}"), "0") << "an erase keeps nothing here";
  shell.runAndMark("seq 1 40");
  shell.waitForPrompt();

  const std::string command = runCommand(modem);
  EXPECT_EQ(shell.runAndStay(command), 0);

  const std::vector<std::string> history = shell.pane().history();
  const std::size_t first = indexOf(history, "1");
  ASSERT_LT(first + 40, history.size()) << joined(history);
  for (int number = 1; number <= 40; ++number) {
    EXPECT_EQ(history[first + static_cast<std::size_t>(number) - 1], std::to_string(number))
        << joined(history);
  }
  const std::size_t commandAt = indexOf(history, "$ " + command + "; stay", first);
  const std::size_t bannerAt = indexOf(history, std::string(bannerText), commandAt);
  EXPECT_LT(commandAt, bannerAt) << joined(history);
  EXPECT_LT(bannerAt, history.size()) << joined(history);
  EXPECT_TRUE(rowShows(shell.pane().capture(), 1, bannerText, lightCyan, 0));
  shell.carryOn();
}

TEST(TerminalPromptTest, ThePromptAfterTheRunStartsOnALineOfItsOwn) {
  ModemSimulator modem(modemBinary);
  ShellPane shell = korvexShell();

  EXPECT_EQ(shell.runAndMark(runCommand(modem)), 0);
  PaneScreen screen = shell.waitForPrompt();

  const int haveFunRow = rowStartingWith(screen, "Have fun!");
  ASSERT_GT(haveFunRow, 0) << screen.text();
  EXPECT_TRUE(rowShows(screen, haveFunRow, "Have fun!", blinkingLightCyan, 0));
  EXPECT_EQ(screen.rowText(haveFunRow + 1), "$");
  EXPECT_TRUE(screen.cell(haveFunRow + 1, 1).plain());
  EXPECT_EQ(shell.pane().cursor(), (CursorPosition{haveFunRow + 1, 3}));
  EXPECT_TRUE(shell.scrollsWholeInDefaultColours());
}

TEST(TerminalTypeAheadTest, KeysTypedBeforeTheRunReachTheShellAfterIt) {
  ModemSimulator modem(modemBinary);
  ShellPane shell = korvexShell();

  // Both lines reach the terminal together: the shell reads the first and starts korvex while
  // the second waits in the terminal's input.
  shell.pane().setTitle("");
  shell.pane().pressTogether({runCommand(modem) + "; mark", "Enter", "echo typed-ahead", "Enter"});
  auto title = shell.pane().waitForFormat(
      "#{pane_title}", [](const std::string& value) { return value.starts_with("exit "); });
  ASSERT_TRUE(title.has_value()) << shell.pane().capture().text();
  EXPECT_EQ(*title, "exit 0");

  // The line was echoed when it was typed, before the run's clear: the shell's prompt and the
  // command's output are what shows of it now.
  auto screen = shell.pane().waitForScreen(
      [](const PaneScreen& shown) { return rowStartingWith(shown, "$ typed-ahead") > 0; });
  ASSERT_TRUE(screen.has_value()) << "the typed line never ran:\n" << shell.pane().capture().text();
  const int typedRow = rowStartingWith(*screen, "$ typed-ahead");
  EXPECT_EQ(screen->rowText(typedRow - 1), "Have fun!");
  EXPECT_NE(readFileBytes(shell.workFile("x.log")).find("Disconnect Reason"), std::string::npos);
}

}  // namespace
}  // namespace korvex::e2e
