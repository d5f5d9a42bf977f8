/*
 * Builds a HostConsole on a pipe and on pseudo-terminals of several kinds and checks the mode it
 * chooses and the bytes it sends. The environment is set first, then the window size, and only
 * then is the console made, since its mode is checked right after construction. Output is read
 * from the other end without blocking, so a test can also show that nothing has been sent yet. The
 * terminal cases share one body that derives its expectations from the expected mode.
 */
#include "host/terminal/host_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "host/process/posix_clock.h"
#include "host/process/signal_watch.h"
#include "support/pipes.h"
#include "support/pseudo_terminal.h"

namespace korvex {
namespace {

// Sets the variables that decide the console for one test, and puts them back.
class ConsoleVariables {
 public:
  // LC_ALL and LC_CTYPE take precedence over LANG, so both are removed to let the LANG given here
  // decide the character set.
  ConsoleVariables(std::optional<std::string> term, std::optional<std::string> noColor,
                   std::optional<std::string> lang) {
    set("TERM", term);
    set("NO_COLOR", noColor);
    set("LANG", lang);
    set("LC_ALL", std::nullopt);
    set("LC_CTYPE", std::nullopt);
  }
  // An empty optional means the variable did not exist before, so it is removed again rather than
  // set to an empty string.
  ~ConsoleVariables() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  void set(const std::string& name, const std::optional<std::string>& value) {
    // The old value is copied into saved_ before the change, as setenv and unsetenv may invalidate
    // the pointer getenv returned.
    const char* old = getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::string readAvailable(int fd) {
  std::string bytes;
  for (;;) {
    pollfd watch{fd, POLLIN, 0};
    // A zero time-out makes poll return at once, so read is reached only when it will not block.
    // End of file or an error ends the loop with what was gathered so far.
    if (poll(&watch, 1, 0) != 1) return bytes;
    char chunk[4096];
    const ssize_t got = read(fd, chunk, sizeof chunk);
    if (got <= 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

bool holdsHighBytes(const std::string& bytes) {
  for (const char character : bytes) {
    // Where char is signed, 0xfb would be a negative number and the comparison with 0x80 would
    // miss it.
    const auto byte = static_cast<unsigned char>(character);
    if (byte >= 0x80) return true;
  }
  return false;
}

const std::string hostileLine = "\x1b[2J\xfb\x9a\x9b end";

TEST(HostConsoleTest, OnAPipeHoldsThePlainLinesUntilTheFlushAndEndsAnOpenLine) {
  ConsoleVariables variables("xterm", std::nullopt, "C");
  support::Pipe pipe;
  {
    SignalWatch signals;
    PosixClock clock(signals);
    TerminalSettingsRegistry terminals;
    HostConsole console(signals, clock, terminals, pipe.writeEnd.get());
    // TERM names a capable terminal, yet the pipe decides: plain lines and no colours. The ASCII
    // glyphs go with LANG=C.
    EXPECT_EQ(console.mode(), (ConsoleMode{ConsoleLayout::lines, false, GlyphSet::ascii}));
    // The colour must leave no trace: the text expected after the flush holds no escape sequence.
    console.console().setColour(3, 0);
    console.console().writeLine(hostileLine);
    EXPECT_EQ(readAvailable(pipe.readEnd.get()), "") << "held back";
    console.flush();
    EXPECT_EQ(readAvailable(pipe.readEnd.get()), "?[2J??? end\n");
    // No newline follows here, so the one expected after the scope is added by the console as it
    // ends the open line.
    console.console().write("Have fun!");
    console.finish();
  }
  EXPECT_EQ(readAvailable(pipe.readEnd.get()), "Have fun!\n");
}

struct TerminalCase {
  std::string name;
  // An empty optional removes the variable for the test, which is what TermUnset needs.
  std::optional<std::string> term;
  std::optional<std::string> noColor;
  std::string lang;
  unsigned short rows;
  unsigned short columns;
  ConsoleMode mode;
};

void PrintTo(const TerminalCase& test, std::ostream* out) {
  *out << test.name;
}

class HostConsoleTerminalTest : public testing::TestWithParam<TerminalCase> {};

// On a terminal of the test's own (not the process's controlling one, so nothing is asked).
TEST_P(HostConsoleTerminalTest, ChoosesTheScreenColoursAndGlyphsByTheTerminalAndTheEnvironment) {
  const TerminalCase& test = GetParam();
  ConsoleVariables variables(test.term, test.noColor, test.lang);
  support::PseudoTerminal pty;
  pty.setWindowSize(test.rows, test.columns);
  const int slave = pty.slave();
  {
    SignalWatch signals;
    PosixClock clock(signals);
    TerminalSettingsRegistry terminals;
    HostConsole console(signals, clock, terminals, slave);
    EXPECT_EQ(console.mode(), test.mode);
    console.console().bell();
    console.console().setColour(27, 0);
    console.console().writeLine(hostileLine);
  }
  // The console is gone by now, so this also takes in whatever it sends on its way out.
  const std::string shown = readAvailable(pty.master());
  const bool screen = test.mode.layout == ConsoleLayout::screen;
  // This sequence limits scrolling to rows 1 to 24, which keeps the last of 25 rows out of it.
  // SizeUnknown reports 0 by 0 and must still get the same region.
  EXPECT_EQ(shown.find("\x1b[1;24r") != std::string::npos, screen) << shown;
  EXPECT_EQ(shown.find('\a') != std::string::npos, screen) << "a bell only on the screen";
  EXPECT_EQ(shown.find(";5m") != std::string::npos, test.mode.colours) << "blinking";
  // Escape bytes are allowed for the screen or for colours. Dumb has neither, so not even the one
  // in hostileLine may come through; Small has colours in lines, so escapes appear but no scroll
  // region and no bell.
  EXPECT_EQ(shown.find('\x1b') == std::string::npos, !screen && !test.mode.colours);
  EXPECT_EQ(holdsHighBytes(shown), test.mode.glyphs == GlyphSet::utf8);
  // The same high bytes must give a multi-byte UTF-8 character in one glyph set and three question
  // marks in the other.
  EXPECT_NE(shown.find(test.mode.glyphs == GlyphSet::utf8 ? "\xe2\x88\x9a" : "???"),
            std::string::npos);
}

constexpr auto screenLayout = ConsoleLayout::screen;
constexpr auto linesLayout = ConsoleLayout::lines;

// Most rows differ from Screen in one respect: NO_COLOR takes away the colours but not the screen,
// a dumb TERM takes away both, and 20 rows by 60 columns takes away the screen but keeps the
// colours.
INSTANTIATE_TEST_SUITE_P(
    Terminals, HostConsoleTerminalTest,
    testing::Values(
        TerminalCase{"Screen",
                     "xterm",
                     std::nullopt,
                     "C.UTF-8",
                     25,
                     80,
                     {screenLayout, true, GlyphSet::utf8}},
        TerminalCase{
            "ScreenInC", "xterm", std::nullopt, "C", 25, 80, {screenLayout, true, GlyphSet::ascii}},
        TerminalCase{"SizeUnknown",
                     "xterm",
                     std::nullopt,
                     "C.UTF-8",
                     0,
                     0,
                     {screenLayout, true, GlyphSet::utf8}},
        TerminalCase{
            "NoColor", "xterm", "1", "C.UTF-8", 25, 80, {screenLayout, false, GlyphSet::utf8}},
        TerminalCase{
            "Dumb", "dumb", std::nullopt, "C.UTF-8", 25, 80, {linesLayout, false, GlyphSet::utf8}},
        TerminalCase{"TermUnset",
                     std::nullopt,
                     std::nullopt,
                     "C",
                     25,
                     80,
                     {linesLayout, false, GlyphSet::ascii}},
        TerminalCase{"Small",
                     "screen",
                     std::nullopt,
                     "C.UTF-8",
                     20,
                     60,
                     {linesLayout, true, GlyphSet::utf8}}),
    [](const testing::TestParamInfo<TerminalCase>& tested) { return tested.param.name; });

}  // namespace
}  // namespace korvex
