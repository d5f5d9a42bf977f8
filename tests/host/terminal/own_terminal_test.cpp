// A line that is the run's own terminal: the console (its cursor question still unanswered, its
// echo off) and the line change the settings of the same terminal, and once both have given
// theirs back, in either order, the terminal has the settings found before the run.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <termios.h>

#include <string>

#include "host/process/posix_clock.h"
#include "host/process/signal_watch.h"
#include "host/serial/device_line.h"
#include "host/terminal/host_console.h"
#include "host/terminal/terminal_settings.h"
#include "support/temp_dir.h"
#include "terminal_session.h"

namespace korvex {
namespace {

using terminal_test::TerminalSession;

std::string settingsText(int fd) {
  termios now{};
  tcgetattr(fd, &now);
  return std::to_string(now.c_iflag) + " " + std::to_string(now.c_oflag) + " " +
         std::to_string(now.c_cflag) + " " + std::to_string(now.c_lflag) + " " +
         std::to_string(now.c_cc[VMIN]) + " " + std::to_string(now.c_cc[VTIME]);
}

class OwnTerminalTest : public testing::TestWithParam<bool> {};

TEST_P(OwnTerminalTest, TheSettingsFoundComeBackWhicheverGivesItsSettingsBackFirst) {
  const bool lineFirst = GetParam();
  support::TempDir locks;
  TerminalSession session;
  const std::string path = session.slavePath();
  session.start([&](int terminal, const auto&) {
    setenv("TERM", "xterm", 1);
    const std::string before = settingsText(terminal);
    SignalWatch signals;
    PosixClock clock(signals);
    TerminalSettingsRegistry terminals;
    auto console = std::make_unique<HostConsole>(signals, clock, terminals, terminal);
    HostReason why;
    std::unique_ptr<DeviceLine> line = DeviceLine::open(path, locks.path(), terminals, why);
    if (!line) return "no line: " + why.text();
    termios during{};
    tcgetattr(terminal, &during);
    const bool raw = (during.c_lflag & (ICANON | ECHO | ISIG)) == 0;
    if (lineFirst) {
      line.reset();
      console.reset();
    } else {
      console.reset();
      line.reset();
    }
    return std::string(raw ? "raw" : "not raw") +
           (settingsText(terminal) == before ? " restored" : " changed");
  });
  EXPECT_EQ(session.finish(), "raw restored");
}

INSTANTIATE_TEST_SUITE_P(Orders, OwnTerminalTest, testing::Bool(), [](const auto& tested) {
  return tested.param ? "LineFirst" : "ConsoleFirst";
});

}  // namespace
}  // namespace korvex
