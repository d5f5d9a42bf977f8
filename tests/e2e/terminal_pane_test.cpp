// The tmux driver itself: the pane's size, and colours read back as the terminal shows them.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "support/e2e_tmux.h"

namespace korvex::e2e {
namespace {

// Checks the pane reader that other terminal tests can rely on, first without a terminal and then
// against a real one. The first test parses a fixed capture; the later ones have a shell in a pane
// print escape sequences with printf, then read back cells, rows, cursor and exit status.
// Sequences carry ANSI colour numbers, while cells are compared in PC numbering. The parameterised
// test at the end works in reverse: it leaves the terminal altered and expects the scroll check to
// fail.
TEST(PaneScreenTest, CarriesColoursAcrossRowsAndResetsOnSgrZero) {
  PaneScreen screen = PaneScreen::parse(
      "\x1b[96m\x1b[40mAB\n"
      "C\x1b[5m\x1b[31mD\n"
      "\x1b[0m\x1b[39m\x1b[49mE\xe2\x86\x90\n",
      3, 80);

  EXPECT_EQ(screen.cell(1, 1).pcForeground(), 11);
  EXPECT_EQ(screen.cell(1, 2).background, 0);
  EXPECT_EQ(screen.cell(2, 1).pcForeground(), 11) << "SGR state carries over to the next row";
  // SGR 31 is ANSI red, PC colour 4; the blink set by SGR 5 adds 16, giving 20.
  EXPECT_EQ(screen.cell(2, 2).pcForeground(), 4 + 16);
  EXPECT_EQ(screen.cell(2, 2).background, 0);
  EXPECT_TRUE(screen.cell(3, 1).plain());
  EXPECT_EQ(screen.rowText(3), "E\xe2\x86\x90") << "a UTF-8 glyph is one cell";
  EXPECT_TRUE(screen.cell(1, 3).plain()) << "cells the capture leaves out are blank";
  EXPECT_EQ(screen.cell(1, 3).glyph, " ");
}

TEST(TmuxPaneTest, ShowsEachPcColourAsTheTerminalDoes) {
  ShellPane shell({});
  EXPECT_EQ(shell.pane().format("#{pane_width} #{pane_height}"), "80 25");

  // All 16 foregrounds in ANSI numbering, each on another background, the bright half blinking.
  std::string script = "printf '";
  for (int ansi = 0; ansi < 16; ++ansi) {
    // For example, 9 gives 91 on background 41 with blink, printed as the letter j.
    int code = ansi < 8 ? 30 + ansi : 90 + ansi - 8;
    script += "\\033[0;" + std::to_string(code) + ";" + std::to_string(40 + ansi % 8) +
              (ansi < 8 ? "" : ";5") + "m" + std::string(1, static_cast<char>('a' + ansi));
  }
  // Run from a file, the long script keeps the typed command to one row, so the letters land on
  // row 2 and the prompt on row 3.
  writeFileBytes(shell.workFile("colours.sh"), script + "\\033[0m\\n'\n");
  ASSERT_EQ(shell.runAndMark("sh colours.sh"), 0);
  PaneScreen screen = shell.waitForPrompt();

  // ANSI and PC numbering swap the red and blue bits: 1 becomes 4, 3 becomes 6, while 0, 2, 5 and
  // 7 stay.
  const int pcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  ASSERT_EQ(screen.rowText(2), "abcdefghijklmnop");
  for (int ansi = 0; ansi < 16; ++ansi) {
    const PaneCell& cell = screen.cell(2, ansi + 1);
    int pc = pcOfAnsi[ansi % 8] + (ansi < 8 ? 0 : 8);
    EXPECT_EQ(cell.foreground, pc) << "ANSI colour " << ansi;
    EXPECT_EQ(cell.background, pcOfAnsi[ansi % 8]) << "ANSI colour " << ansi;
    EXPECT_EQ(cell.blink, ansi >= 8) << "ANSI colour " << ansi;
  }
  EXPECT_TRUE(screen.cell(3, 1).plain()) << "the prompt after the reset";
  EXPECT_EQ(shell.pane().cursor(), (CursorPosition{3, 3}));
}

TEST(TmuxPaneTest, ReportsTheCursorAndTheExitStatus) {
  ShellPane shell({});
  // The closing false makes the status 1, which a successful printf would not give.
  EXPECT_EQ(shell.runAndStay("printf '\\033[25;1Hlast\\033[12;40Hhere'; false"), 1);
  PaneScreen screen = shell.pane().capture();
  EXPECT_EQ(screen.rowText(25), "last");
  EXPECT_EQ(screen.rowText(12), std::string(39, ' ') + "here");
  // The four letters fill columns 40 to 43, so the cursor rests on 44.
  EXPECT_EQ(shell.pane().cursor(), (CursorPosition{12, 44}));
  shell.carryOn();
  EXPECT_TRUE(shell.scrollsWholeInDefaultColours());
}

// The check that a program gave the terminal back catches each way of keeping it.
struct KeptTerminalCase {
  std::string name;
  // The doubled backslash leaves \033 for the shell's printf to turn into ESC.
  std::string sequence;  // for printf
};

// Names the case in test listings.
void PrintTo(const KeptTerminalCase& test, std::ostream* out) {
  *out << test.name;
}

class TerminalKeptTest : public testing::TestWithParam<KeptTerminalCase> {};

TEST_P(TerminalKeptTest, IsNotTakenForATerminalGivenBack) {
  ShellPane shell({});
  shell.runAndMark("printf '" + GetParam().sequence + "'");
  shell.waitForPrompt();
  // The screen cannot turn out right however long it is given.
  EXPECT_FALSE(shell.scrollsWholeInDefaultColours(Millis(2000)));
}

INSTANTIATE_TEST_SUITE_P(Ways, TerminalKeptTest,
                         testing::Values(KeptTerminalCase{"ScrollingRegion", "\\033[1;24r"},
                                         KeptTerminalCase{"Colours", "\\033[0;33;40m"},
                                         KeptTerminalCase{"Blinking", "\\033[5m"},
                                         KeptTerminalCase{"NoAutowrap", "\\033[?7l"}),
                         [](const testing::TestParamInfo<KeptTerminalCase>& tested) {
                           // GoogleTest puts this into the test's name, so names must be unique
                           // and free of blanks and punctuation.
                           return tested.param.name;
                         });

}  // namespace
}  // namespace korvex::e2e
