/*
 * Makes several claims on one pseudo-terminal through a TerminalSettingsRegistry and checks which
 * settings are in force as claims are set, suspended, resumed and ended. The claims come through
 * two separate descriptors while the result is read through a third, so the registry has to
 * recognise the terminal behind them. The latest claim still in force decides the settings, and
 * with none left the terminal returns to those found at first.
 */
#include "host/terminal/terminal_settings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "host/serial/raw_mode.h"
#include "host/unique_fd.h"
#include "support/pseudo_terminal.h"

namespace korvex {
namespace {

using support::PseudoTerminal;

// Settings belong to the terminal and not to a descriptor, so reading them through the slave shows
// what a claim set through another one.
tcflag_t localFlagsOf(int fd) {
  termios now{};
  tcgetattr(fd, &now);
  return now.c_lflag;
}

// Works on a copy, so the settings passed in stay as they were.
termios withoutLocal(termios settings, tcflag_t flags) {
  settings.c_lflag &= ~flags;
  return settings;
}

class TerminalSettingsTest : public ::testing::Test {
 protected:
  // Members are initialised in this order: the terminal must exist before its path is opened twice
  // below, and found is read last but before a test makes its first claim.
  PseudoTerminal terminal;
  // Two more descriptors of the same terminal, as the console and the line open it by its name.
  UniqueFd console{::open(terminal.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)};
  UniqueFd line{::open(terminal.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC)};
  TerminalSettingsRegistry terminals;
  tcflag_t found = localFlagsOf(terminal.slave());
};

// The console's echo-off, the cursor question's settings and the line's raw mode, set in the
// order a run sets them, given up in every order: the settings found come back each time.
TEST_F(TerminalSettingsTest, TheSettingsFoundComeBackWhateverOrderTheClaimsEndIn) {
  // If line editing were off from the start, restoring it would prove nothing.
  ASSERT_NE(found & ICANON, 0u);
  // next_permutation visits all six orders only when it starts from the sorted one.
  std::array<int, 3> order = {0, 1, 2};
  do {
    std::vector<std::optional<TerminalClaim>> claims;
    claims.push_back(terminals.claim(console.get()));
    ASSERT_TRUE(claims[0]->set(withoutLocal(claims[0]->current(), ECHO)));
    claims.push_back(terminals.claim(console.get()));
    ASSERT_TRUE(claims[1]->set(withoutLocal(claims[1]->current(), ICANON | ECHO)));
    claims.push_back(terminals.claim(line.get()));
    // The line's raw mode starts from what was found, not from the question's settings.
    EXPECT_EQ(claims[2]->found().c_lflag, found);
    ASSERT_TRUE(claims[2]->set(rawLineSettings(claims[2]->found())));
    // With order 0, 1, 2 the two older claims end beneath the raw one, and only the last reset may
    // bring back the settings found.
    for (int index : order) claims[static_cast<std::size_t>(index)].reset();
    EXPECT_EQ(localFlagsOf(terminal.slave()), found)
        << "order " << order[0] << order[1] << order[2];
  } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(TerminalSettingsTest, TheLatestClaimInForceHoldsTheTerminal) {
  std::optional<TerminalClaim> echoOff = terminals.claim(console.get());
  echoOff->set(withoutLocal(echoOff->current(), ECHO));
  std::optional<TerminalClaim> question = terminals.claim(console.get());
  question->set(withoutLocal(question->current(), ICANON | ECHO));
  std::optional<TerminalClaim> raw = terminals.claim(line.get());
  raw->set(rawLineSettings(raw->found()));
  // The question lies between the other two claims. Ending it must not disturb the raw mode above,
  // nor may its settings return when that ends: the echo-off claim is next in force.
  question->release();
  EXPECT_EQ(localFlagsOf(terminal.slave()) & (ICANON | ISIG), 0u) << "the line stays raw";
  raw.reset();
  EXPECT_EQ(localFlagsOf(terminal.slave()), found & ~tcflag_t{ECHO}) << "the echo stays off";
  echoOff.reset();
  EXPECT_EQ(localFlagsOf(terminal.slave()), found);
}

TEST_F(TerminalSettingsTest, AStopGivesTheSettingsFoundAndTheContinuationTakesThemAgain) {
  std::optional<TerminalClaim> echoOff = terminals.claim(console.get());
  echoOff->set(withoutLocal(echoOff->current(), ECHO));
  std::optional<TerminalClaim> raw = terminals.claim(line.get());
  raw->set(rawLineSettings(raw->found()));
  // Suspended from the latest to the earliest and resumed the other way round, so the raw mode is
  // on top again at the end.
  raw->suspend();
  echoOff->suspend();
  EXPECT_EQ(localFlagsOf(terminal.slave()), found);
  echoOff->resume();
  raw->resume();
  EXPECT_EQ(localFlagsOf(terminal.slave()) & (ICANON | ECHO | ISIG), 0u);
}

TEST_F(TerminalSettingsTest, AnotherTerminalHasAnOwnerOfItsOwn) {
  PseudoTerminal other;
  std::optional<TerminalClaim> here = terminals.claim(line.get());
  here->set(rawLineSettings(here->found()));
  std::optional<TerminalClaim> there = terminals.claim(other.slave());
  there->set(withoutLocal(there->current(), ECHO));
  // Ending the claim here must restore this terminal only; the other one keeps its echo off.
  here.reset();
  EXPECT_EQ(localFlagsOf(terminal.slave()), found);
  EXPECT_EQ(localFlagsOf(other.slave()) & ECHO, 0u);
}

TEST_F(TerminalSettingsTest, NoClaimOnADescriptorThatIsNoTerminal) {
  // One descriptor is open but is no terminal, the other is not open at all; both give an empty
  // optional instead of a claim.
  UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  EXPECT_FALSE(terminals.claim(null.get()).has_value());
  EXPECT_FALSE(terminals.claim(-1).has_value());
}

}  // namespace
}  // namespace korvex
