// A run started in the background of a terminal with `stty tostop`: its first write to the
// terminal stops it (SIGTTOU) without a loop and without losing the screen; fg lets it finish.

#include <gtest/gtest.h>

#include <string>

#include "support/e2e_harness.h"
#include "support/e2e_tmux.h"

namespace korvex::e2e {
namespace {

const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

TEST(TerminalBackgroundTest, AWriteFromTheBackgroundStopsTheRunAndFgLetsItFinish) {
  ModemSimulator modem(modemBinary);
  ShellPane shell({{"korvex", korvexBinary}});
  ASSERT_EQ(shell.runAndMark("stty tostop"), 0);
  shell.waitForPrompt();

  shell.pane().type("KORVEX_COM1=" + modem.device() + " korvex COM1: x.log &");
  shell.waitForPrompt();
  // The shell reports the stop with its next prompt.
  auto stopped = shell.pane().waitForScreen([&](const PaneScreen& screen) {
    if (screen.text().find("Stopped") != std::string::npos) return true;
    shell.pane().type("");
    return false;
  });
  ASSERT_TRUE(stopped.has_value()) << shell.pane().capture().text();

  EXPECT_EQ(shell.runAndMark("fg"), 0);
  shell.waitForPrompt();
  EXPECT_NE(readFileBytes(shell.workFile("x.log")).find("Disconnect Reason"), std::string::npos);
  EXPECT_NE(shell.pane().capture().text().find("Have fun!"), std::string::npos)
      << shell.pane().capture().text();
  EXPECT_TRUE(shell.scrollsWholeInDefaultColours());
}

}  // namespace
}  // namespace korvex::e2e
