/*
 * Checks the model of the text screen that a ScreenConsole keeps. Text goes to rows 1 to 24,
 * continues on the next row after column 80 and scrolls on a line end in row 24, while row 25
 * stays untouched. The console writes through a renderer that shows nothing, and the tests read
 * rows, cells and the cursor back from the model. A second renderer counts how often the console
 * asks for the starting cursor, which happens only when text comes before a clear or a move.
 */
#include "console/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fakes.h"
#include "support/screen_checks.h"

namespace korvex {
namespace {

using support::NullRenderer;

TEST(ScreenModelTest, LineEndOnRow24ScrollsRowsOneTo24AndLeavesRow25) {
  NullRenderer renderer;
  ScreenConsole console(renderer);
  for (int i = 1; i <= 24; ++i) console.writeLine("line " + std::to_string(i));
  const ScreenModel& screen = console.model();
  EXPECT_EQ(screen.rowText(1), "line 2");
  EXPECT_EQ(screen.rowText(23), "line 24");
  EXPECT_EQ(screen.rowText(24), "");
  EXPECT_EQ(screen.rowText(25), "");
  EXPECT_EQ(screen.cursorRow(), 24);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(ScreenModelTest, CharactersPastColumn80ContinueOnTheNextRow) {
  NullRenderer renderer;
  ScreenConsole console(renderer);
  // The text starts in column 1, so it is split at the row's end and not moved to the next row as
  // a whole. "bc" lands on row 2, and the line end leads to row 3.
  console.writeLine(std::string(80, 'a') + "bc");
  EXPECT_EQ(console.model().rowText(1), std::string(80, 'a'));
  EXPECT_EQ(console.model().rowText(2), "bc");
  EXPECT_EQ(console.model().cursorRow(), 3);
}

TEST(ScreenModelTest, AFullRowFollowedByALineEndLeavesNoEmptyRow) {
  NullRenderer renderer;
  ScreenConsole console(renderer);
  // The line end after 80 characters must lead to row 2 only. If the full row had already moved
  // the cursor down, "next" would stand on row 3.
  console.writeLine(std::string(80, 'a'));
  console.writeLine("next");
  EXPECT_EQ(console.model().rowText(2), "next");
}

TEST(ScreenModelTest, ATextThatDoesNotFitTheRestOfTheRowStartsOnTheNextRow) {
  NullRenderer renderer;
  ScreenConsole console(renderer);
  console.write(std::string(70, 'a'));
  // The text moves as a whole and the ten places on row 1 stay blank. On row 2 the 11 characters
  // and the next 69 make exactly 80, so a text that just fits stays where it is.
  console.write("0123456789X");  // 11 characters where 10 places are left
  EXPECT_EQ(console.model().rowText(1), std::string(70, 'a'));
  EXPECT_EQ(console.model().rowText(2), "0123456789X");
  console.write(std::string(69, 'b'));  // exactly the 69 places left
  EXPECT_EQ(console.model().rowText(2), "0123456789X" + std::string(69, 'b'));
}

TEST(ScreenModelTest, TheNoDriverMessageFromRow24EndsOnRow23) {
  NullRenderer renderer;
  ScreenConsole console(renderer, 5, 1);
  console.moveCursor(24, 11);
  console.writeLine("no fossil to be activated !!!");
  const ScreenModel& screen = console.model();
  EXPECT_EQ(screen.rowText(23), std::string(10, ' ') + "no fossil to be activated !!!");
  // The line end on row 24 scrolls the message up to row 23. Its 29 characters from column 11 fill
  // columns 11 to 39, so column 40 is the first blank one.
  EXPECT_EQ(screen.cell(23, 11).character, 'n');
  EXPECT_EQ(screen.cell(23, 39).character, '!');
  EXPECT_EQ(screen.cell(23, 40).character, ' ');
  EXPECT_EQ(screen.cursorRow(), 24);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(ScreenModelTest, ColoursBelongToTheCellsWrittenAfterThem) {
  NullRenderer renderer;
  ScreenConsole console(renderer);
  console.write("grey");
  console.setColour(27, 0);
  console.write("blink");
  EXPECT_EQ(console.model().cell(1, 1).colour, (Colour{7, 0}));
  // "grey" fills columns 1 to 4, so column 5 holds the first character written after the change.
  EXPECT_EQ(console.model().cell(1, 5).colour, (Colour{27, 0}));
}

TEST(ScreenModelTest, ClearEmptiesRowsOneTo24InTheCurrentColourAndHomesTheCursor) {
  NullRenderer renderer;
  ScreenConsole console(renderer, 10, 5);
  console.write("x");
  console.setColour(3, 1);
  console.clear();
  EXPECT_EQ(console.model().rowText(10), "");
  // This cell never held text, so its colour can only come from the clear itself.
  EXPECT_EQ(console.model().cell(24, 80).colour, (Colour{3, 1}));
  EXPECT_EQ(console.model().cursorRow(), 1);
  EXPECT_EQ(console.model().cursorColumn(), 1);
}

TEST(ScreenModelTest, ScrollingManyTimesKeepsTheRowsInOrderWithTheirColours) {
  NullRenderer renderer;
  ScreenConsole console(renderer);
  for (int i = 1; i <= 100; ++i) {
    console.setColour(i % 16, 0);
    console.writeLine("line " + std::to_string(i));
  }
  const ScreenModel& screen = console.model();
  for (int row = 1; row <= 23; ++row) {
    const int line = 100 - 23 + row;
    EXPECT_EQ(screen.rowText(row), "line " + std::to_string(line)) << "row " << row;
    EXPECT_EQ(screen.cell(row, 1).colour, (Colour{line % 16, 0})) << "row " << row;
  }
  EXPECT_EQ(screen.rowText(24), "");
  EXPECT_EQ(screen.cell(24, 80).colour, (Colour{100 % 16, 0})) << "the new row's colour";
}

TEST(ScreenModelTest, Row25IsNeverWrittenNorScrolled) {
  NullRenderer renderer;
  ScreenConsole console(renderer);
  for (int i = 0; i < 50; ++i) console.writeLine(std::string(80, 'x') + "yy");
  // Row 25 cannot be reached by a move either: the cursor is held to row 24, which the last line
  // end left empty, and "z" lands there.
  console.moveCursor(25, 1);
  console.write("z");
  EXPECT_EQ(console.model().rowText(25), "");
  EXPECT_EQ(console.model().rowText(24), "z");
}

TEST(ScreenModelTest, AClearAfterScrollingEmptiesEveryTextRow) {
  NullRenderer renderer;
  ScreenConsole console(renderer);
  // Of the 37 line ends, 23 move the cursor down and 14 scroll, so the clear meets a screen that
  // has already scrolled. A row it missed would still show "x".
  for (int i = 0; i < 37; ++i) console.writeLine("x");
  console.clear();
  console.writeLine("first");
  EXPECT_EQ(support::screenRows(console.model(), 1, 3),
            (std::vector<std::string>{"first", "", ""}));
  EXPECT_EQ(support::screenRows(console.model(), 4, 24), std::vector<std::string>(21));
}

// Records where the console asked for the host's cursor.
struct LocatingRenderer : NullRenderer {
  // The place lies away from row 1 and column 1, so text that used the answer can be told from
  // text that did not.
  CursorPlace locate() override {
    ++located;
    return {7, 4};
  }
  int located = 0;
};

TEST(ScreenConsoleTest, TextBeforeAnyClearOrMoveStartsWhereTheRendererLocatesTheCursor) {
  LocatingRenderer renderer;
  ScreenConsole console(renderer);
  EXPECT_EQ(renderer.located, 0) << "not before the first text";
  console.write("ab");
  console.writeLine("c");
  EXPECT_EQ(renderer.located, 1);
  // The text starts in column 4, behind three blanks. The later write goes on at the model's
  // cursor and does not ask again.
  EXPECT_EQ(console.model().rowText(7), "   abc");
}

TEST(ScreenConsoleTest, AClearOrACursorMoveFirstNeedsNoLocation) {
  LocatingRenderer renderer;
  ScreenConsole cleared(renderer);
  cleared.clear();
  cleared.writeLine("banner");
  // Both consoles share the renderer, so its count covers the two ways to begin. The bell before
  // the move needs no place and must not cause a question.
  ScreenConsole moved(renderer);
  moved.bell();
  moved.moveCursor(24, 11);
  moved.writeLine("message");
  EXPECT_EQ(renderer.located, 0);
  EXPECT_EQ(cleared.model().rowText(1), "banner");
}

TEST(ScreenModelTest, TheStartIsKeptWithinTheTextRows) {
  // Both values lie outside the text area, and each is held to its own limit: row 40 to 24 and
  // column 100 to 80.
  ScreenModel tall(40, 100);
  EXPECT_EQ(tall.cursorRow(), 24);
  EXPECT_EQ(tall.cursorColumn(), 80);
}

}  // namespace
}  // namespace korvex
