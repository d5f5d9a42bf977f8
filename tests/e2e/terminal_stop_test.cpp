// Job control in a shell: Ctrl-Z stops a run only after the terminal is given back (scrolling
// region, colours, autowrap), so the shell works as usual meanwhile; fg takes it again and the
// run goes on until Ctrl-C ends it, the terminal and the line given back once more.

#include <gtest/gtest.h>

#include <string>

#include "support/e2e_harness.h"
#include "support/e2e_run_line.h"
#include "support/e2e_tmux.h"

namespace korvex::e2e {
namespace {

const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

TEST(TerminalStopTest, CtrlZGivesTheTerminalBackAndFgTakesItAgain) {
  ModemSimulator modem(modemBinary, {"--silent"});
  LineSettingsWatch line(modem.device());
  ShellPane shell({{"korvex", korvexBinary}});

  shell.pane().type("KORVEX_COM1=" + modem.device() + " korvex COM1: x.log");
  ASSERT_TRUE(modem.waitForRecorded("ATI2\r\n"));
  shell.pane().press("C-z");
  PaneScreen stopped = shell.waitForPrompt();
  EXPECT_NE(stopped.text().find("Stopped"), std::string::npos) << stopped.text();
  EXPECT_TRUE(shell.scrollsWholeInDefaultColours()) << "the shell's terminal while stopped";

  shell.pane().type("fg");
  // Back in the run, which waits for the silent modem; Ctrl-C ends it.
  ASSERT_TRUE(shell.pane()
                  .waitForScreen([](const PaneScreen& screen) {
                    return screen.text().find("korvex COM1: x.log\n") != std::string::npos;
                  })
                  .has_value());
  shell.pane().press("C-c");
  shell.waitForPrompt();
  EXPECT_EQ(shell.runAndMark("(exit $?)"), 255);
  EXPECT_TRUE(shell.scrollsWholeInDefaultColours()) << "the terminal after the run";
  EXPECT_EQ(describe(line.now()), describe(line.before()));
}

}  // namespace
}  // namespace korvex::e2e
