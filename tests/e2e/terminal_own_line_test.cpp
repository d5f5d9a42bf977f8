// The terminal of a run in a tmux pane, as the run found it: a port that is the run's own
// terminal (`korvex $(tty) log LONG`) leaves it with the settings found before the run; keys
// typed during a run are not echoed into its screen and stay in the terminal's input for the
// shell; a hostile log path on standard error paints nothing and clears nothing.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "support/e2e_harness.h"
#include "support/e2e_run_texts.h"
#include "support/e2e_tmux.h"

namespace korvex::e2e {
namespace {

const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

ShellPane korvexShell() {
  return ShellPane({{"korvex", korvexBinary}});
}

bool showsBanner(const PaneScreen& screen) {
  for (int row = 1; row <= screen.rows(); ++row) {
    if (screen.rowText(row) == bannerText) return true;
  }
  return false;
}

// Types a command and waits for its "mark"; the title, or nothing after the time-out.
std::optional<std::string> typeAndWait(const ShellPane& shell, const std::string& command,
                                       const std::function<void()>& during = {}) {
  shell.pane().setTitle("");
  shell.pane().type(command + "; mark");
  if (during) during();
  return shell.pane().waitForFormat(
      "#{pane_title}", [](const std::string& value) { return value.starts_with("exit "); });
}

TEST(TerminalOwnLineTest, TheSettingsFoundBeforeTheRunAreTheOnesAfterIt) {
  ShellPane shell = korvexShell();
  ASSERT_EQ(shell.runAndMark("stty -g > before.txt"), 0);
  const std::optional<std::string> title = typeAndWait(
      shell, "korvex \"$(tty)\" x.log LONG; echo $? > status.txt; stty -g > after.txt", [&] {
        // The modem's part, typed on the line once the run has opened it.
        ASSERT_TRUE(shell.pane().waitForScreen(showsBanner).has_value())
            << shell.pane().capture().text();
        shell.pane().pressTogether(
            {"Enter", "C-j", "Speed 2400", "Enter", "C-j", "Enter", "C-j", "OK", "Enter", "C-j"});
      });
  ASSERT_TRUE(title.has_value()) << shell.pane().capture().text();
  EXPECT_EQ(readFileBytes(shell.workFile("status.txt")), "0\n");
  EXPECT_EQ(readFileBytes(shell.workFile("after.txt")),
            readFileBytes(shell.workFile("before.txt")));
  EXPECT_NE(readFileBytes(shell.workFile("x.log")).find("Speed 2400"), std::string::npos);
}

TEST(TerminalOwnLineTest, KeysTypedDuringTheRunAreNotEchoedAndReachTheShellAfterIt) {
  ModemSimulator modem(modemBinary);
  ShellPane shell = korvexShell();
  const std::optional<std::string> title =
      typeAndWait(shell, "KORVEX_COM1=" + modem.device() + " korvex COM1: x.log", [&] {
        ASSERT_TRUE(shell.pane().waitForScreen(showsBanner).has_value());
        shell.pane().pressTogether({"echo kept > kept.txt", "Enter"});
      });
  ASSERT_TRUE(title.has_value()) << shell.pane().capture().text();
  EXPECT_EQ(*title, "exit 0");
  const PaneScreen screen = shell.pane().capture();
  EXPECT_EQ(screen.text().find("echo kept"), std::string::npos) << screen.text();
  // The shell reads the line once it has the terminal again.
  EXPECT_TRUE(waitForFileContaining(shell.workFile("kept.txt"), "kept\n"));
}

TEST(TerminalOwnLineTest, AHostileLogPathOnStandardErrorActsOnNothing) {
  ModemSimulator modem(modemBinary);
  ShellPane shell = korvexShell();
  const std::optional<std::string> title = typeAndWait(
      shell, "KORVEX_COM1=" + modem.device() +
                 " korvex COM1: \"$(printf 'nodir/\\033[41mX\\033[2J\\302\\233.log')\"");
  ASSERT_TRUE(title.has_value()) << shell.pane().capture().text();
  EXPECT_EQ(*title, "exit 76");
  const PaneScreen screen = shell.pane().capture();
  int found = 0;
  for (int row = 1; row <= screen.rows(); ++row) {
    if (screen.rowText(row) == "korvex: nodir/^[[41mX^[[2J??.log: No such file or directory") {
      found = row;
    }
    for (int column = 1; column <= paneColumns; ++column) {
      EXPECT_NE(screen.cell(row, column).background, 4) << "red at " << row << "," << column;
    }
  }
  EXPECT_GT(found, 1) << screen.text();
  EXPECT_TRUE(screen.rowText(1).starts_with(bannerText)) << "nothing cleared the screen";
}

}  // namespace
}  // namespace korvex::e2e
