// Terminals that do not answer the cursor position question, or answer it late: the run does
// not wait for them, still keeps its output to rows 1 to 24, and no answer is left for the
// shell or echoed on the screen.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/e2e_harness.h"
#include "support/e2e_run_texts.h"
#include "support/e2e_spawn.h"
#include "support/e2e_tmux.h"

namespace korvex::e2e {
namespace {

const std::string korvexBinary = KORVEX_BINARY;
const std::string modemBinary = KORVEX_MODEM_BINARY;

constexpr int lightCyan = 11;

std::string withoutQuestions(std::string output) {
  for (std::size_t at = output.find(cursorQuery); at != std::string::npos;
       at = output.find(cursorQuery, at)) {
    output.erase(at, cursorQuery.size());
  }
  return output;
}

std::string everythingFrom(int fd) {
  std::string bytes;
  char chunk[4096];
  for (;;) {
    pollfd watch{fd, POLLIN, 0};
    if (::poll(&watch, 1, 0) != 1) return bytes;
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got <= 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

TEST(TerminalWithoutAnswerTest, TheRunStartsOnBlankRowsAndNeverTouchesRow25) {
  ModemSimulator modem(modemBinary);
  TempDir dir;
  RunOptions options;
  options.workingDirectory = dir.path();
  options.answerCursorQueries = false;
  RunResult run = runProgram(korvexBinary, {"COM1:", "x.log", "LONG"},
                             {{"KORVEX_COM1", modem.device()}}, OutputMode::terminal, options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.cursorQueries, 1);
  EXPECT_NE(readFileBytes(dir.file("x.log")).find("Disconnect Reason"), std::string::npos);

  // What the run sent, shown by a real terminal whose last row holds text and whose other rows
  // hold the shell's lines.
  ShellPane shell({});
  writeFileBytes(shell.workFile("run.bin"), withoutQuestions(run.output));
  shell.clearWithLastRow("row 25 stays");
  shell.runAndMark("seq 1 10");
  shell.waitForPrompt();
  EXPECT_EQ(shell.runAndStay("cat run.bin"), 0);

  PaneScreen screen = shell.pane().capture();
  EXPECT_TRUE(rowShows(screen, 1, bannerText, lightCyan, 0));
  EXPECT_EQ(screen.rowText(25), "row 25 stays");
  const std::vector<std::string> history = shell.pane().history();
  std::string text;
  for (const std::string& line : history) text += line + "\n";
  EXPECT_LT(text.find("\n10\n"), text.find(std::string(bannerText))) << text;
  shell.carryOn();
}

TEST(TerminalLateAnswerTest, AnAnswerAfterThePortWasOpenedIsTakenAndNeitherShownNorLeft) {
  ModemSimulator modem(modemBinary);
  TempDir dir;
  support::ExecArguments call(korvexBinary, {"COM1:", "x.log", "LONG"},
                              withConsoleDefaults({{"KORVEX_COM1", modem.device()}}));
  ChildStreams streams = openChildStreams(OutputMode::terminal, "", dir.path());
  // The test's own look at the terminal's input once the run is over.
  UniqueFd input(
      ::open(::ptsname(streams.output.get()), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(input);
  const pid_t pid = support::startChild(call, streams.setup);
  streams.childOutput.reset();

  // The terminal answers only once the modem has the command: the run went on without it.
  ASSERT_TRUE(modem.waitForRecorded("ATI2\r\n"));
  const std::string answer = "\x1b[5;1R";
  ASSERT_EQ(::write(streams.output.get(), answer.data(), answer.size()),
            static_cast<ssize_t>(answer.size()));
  std::optional<int> status = waitForChild(pid, generousTimeout);
  if (!status) ::kill(pid, SIGKILL);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(exitCodeOf(*status), 0);

  const std::string output = everythingFrom(streams.output.get());
  EXPECT_EQ(output.find(cursorQuery), 0u) << printable(output);
  EXPECT_EQ(output.find("5;1R"), std::string::npos) << "echoed: " << printable(output);
  EXPECT_NE(output.find(std::string(bannerText)), std::string::npos);
  int waiting = -1;
  EXPECT_EQ(::ioctl(input.get(), FIONREAD, &waiting), 0);
  EXPECT_EQ(waiting, 0) << "the answer was left for the shell";
}

}  // namespace
}  // namespace korvex::e2e
