// A run whose port is its own terminal (`korvex $(tty) log LONG` in a tmux pane): the line and
// the console change the settings of the same terminal, and the settings found before the run
// are the ones it has after it. Keys typed during a run are not echoed into its screen and stay
// in the terminal's input for the shell.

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

}  // namespace
}  // namespace korvex::e2e
