/*
 * Compares the exact bytes that the ANSI and plain renderers send while a ScreenConsole drives
 * them into a string sink. The ANSI renderer sends its setup with the first output, asking a
 * scripted source for the cursor only when it needs the place, and restores the terminal when the
 * console is finished or destroyed. Several tests empty the sink after the setup to compare only
 * what follows. The last tests check how single bytes become visible glyphs.
 */
#include "console/renderers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/cp437.h"

namespace korvex {
namespace {

struct StringSink : ByteSink {
  void send(std::string_view bytes) override { out.append(bytes); }
  std::string out;
};

// A start that the test sets, recording how it was asked for.
struct ScriptedStart : TerminalStartSource {
  explicit ScriptedStart(std::optional<TerminalStart> start) : answer(start) {}
  // The answer is the same whether or not the caller would wait; what differs is the recorded
  // flag, which tests compare to see when waiting was allowed.
  std::optional<TerminalStart> start(bool wait) override {
    asked.push_back(wait);
    return answer;
  }
  // Without a value the terminal has not told where its cursor is.
  std::optional<TerminalStart> answer;
  std::vector<bool> asked;
};

// Turns automatic wrap off and limits scrolling to rows 1 to 24. Setting the region moves the
// cursor home, so the cursor is saved before and restored after it. The digits 7 and 8 are written
// as \x37 and \x38 because a hex escape swallows the hex digits after it: \x1b7 would be read as
// one number.
const std::string setupKeepingCursor = "\x1b[?7l\x1b\x37\x1b[1;24r\x1b\x38";
// Resets the colours, frees the scroll region and turns wrap back on. The cursor is again saved
// around the region change, so the next text follows where the output ended.
const std::string restore = "\x1b[0m\x1b\x37\x1b[r\x1b\x38\x1b[?7h";
const std::string grey = "\x1b[0;37;40m";

std::string lineFeeds(int count) {
  return std::string(static_cast<std::size_t>(count), '\n');
}

// The rows are erased one by one because an erase of the whole display would also blank what lies
// below row 24.
std::string erasedRows(int first, int last) {
  std::string bytes;
  for (int row = first; row <= last; ++row) bytes += "\x1b[" + std::to_string(row) + ";1H\x1b[2K";
  return bytes;
}

TEST(AnsiRendererTest, ColoursMapToSgrInPcOrder) {
  // PC colours give blue the lowest bit and red the third, SGR the other way round: 1 becomes 34,
  // as a background 4 becomes 41, and 3 becomes 36. Adding 8 makes a foreground bright, so 11 is
  // 96, and adding 16 makes it blink, so 27 is 11 with a 5 at the end.
  const std::pair<Colour, std::string> cases[] = {
      {{7, 0}, "\x1b[0;37;40m"}, {{11, 0}, "\x1b[0;96;40m"}, {{6, 0}, "\x1b[0;33;40m"},
      {{3, 0}, "\x1b[0;36;40m"}, {{12, 0}, "\x1b[0;91;40m"}, {{27, 0}, "\x1b[0;96;40;5m"},
      {{1, 4}, "\x1b[0;34;41m"}, {{14, 7}, "\x1b[0;93;47m"},
  };
  for (const auto& [colour, sgr] : cases) EXPECT_EQ(AnsiRenderer::sgr(colour), sgr);
}

TEST(AnsiRendererTest, SendsNothingBeforeItsFirstOutput) {
  StringSink sink;
  ScriptedStart start(TerminalStart{5, 1});
  {
    AnsiRenderer renderer(sink, start);
    ScreenConsole console(renderer);
  }
  EXPECT_EQ(sink.out, "");
  EXPECT_TRUE(start.asked.empty());
}

TEST(AnsiRendererTest, TextAtTheCursorStartsWhereTheTerminalSaysAndTheLineIsEndedAtTheFinish) {
  StringSink sink;
  ScriptedStart start(TerminalStart{5, 1});
  {
    AnsiRenderer renderer(sink, start);
    ScreenConsole console(renderer);
    console.write("Have fun!");
    // Nine characters from column 1 leave the cursor in column 10, on the row that the source
    // gave.
    EXPECT_EQ(console.model().cursorRow(), 5);
    EXPECT_EQ(console.model().cursorColumn(), 10);
  }
  // The line is still open at the finish, so its line end comes last, after the scroll region is
  // gone.
  EXPECT_EQ(sink.out, "\x1b[?7l\x1b[1;24r\x1b[5;1H" + grey + "Have fun!" + restore + "\r\n");
  EXPECT_EQ(start.asked, std::vector<bool>{true}) << "asked once, and ready to wait";
}

TEST(AnsiRendererTest, ALineEndedByTheRunNeedsNoLineEndAtTheFinish) {
  StringSink sink;
  ScriptedStart start(TerminalStart{1, 1});
  {
    AnsiRenderer renderer(sink, start);
    ScreenConsole console(renderer);
    console.writeLine("Have fun!");
  }
  // The cursor already stands at the start of a row, and one more line end would leave an empty
  // line.
  EXPECT_TRUE(sink.out.ends_with("Have fun!\r\n" + restore)) << sink.out;
}

struct StartCase {
  TerminalStart start;
  int terminalRows;
  std::string setup;
  CursorPlace place;
};

TEST(AnsiRendererTest, ACursorBelowRow24IsBroughtUpByScrollingTheWholeTerminal) {
  // The line feeds number the start row less 24: row 40 needs 16. They go out from the terminal's
  // last row and before the region is set, since only there does a line feed scroll the whole
  // terminal. Row 24 itself needs none. The column is kept but held to 80, so 90 becomes 80.
  const StartCase cases[] = {
      {{25, 1}, 25, "\x1b[?7l\x1b[25;1H\n\x1b[1;24r\x1b[24;1H", {24, 1}},
      {{40, 3}, 50, "\x1b[?7l\x1b[50;1H" + lineFeeds(16) + "\x1b[1;24r\x1b[24;3H", {24, 3}},
      {{24, 1}, 25, "\x1b[?7l\x1b[1;24r\x1b[24;1H", {24, 1}},
      {{7, 90}, 25, "\x1b[?7l\x1b[1;24r\x1b[7;80H", {7, 80}},
  };
  for (const StartCase& test : cases) {
    StringSink sink;
    ScriptedStart start(test.start);
    AnsiRenderer renderer(sink, start, AnsiOptions{GlyphSet::utf8, true, test.terminalRows});
    EXPECT_EQ(renderer.locate(), test.place) << test.start.row;
    EXPECT_EQ(sink.out, test.setup);
  }
}

// With the cursor unknown, the text could land on top of what is already shown. Twenty-four line
// feeds on row 24 push all text rows out first, and the text then starts on row 1.
TEST(AnsiRendererTest, WithoutAnAnswerTheTextStartsOnRowsOneTo24ScrolledAway) {
  StringSink sink;
  ScriptedStart start(std::nullopt);
  AnsiRenderer renderer(sink, start);
  ScreenConsole console(renderer);
  console.writeLine(" usage");
  EXPECT_EQ(console.model().rowText(1), " usage");
  EXPECT_EQ(sink.out,
            "\x1b[?7l\x1b[1;24r\x1b[24;1H" + lineFeeds(24) + "\x1b[1;1H" + grey + " usage\r\n");
  console.finish();
}

TEST(AnsiRendererTest, OutputThatNeedsNoCursorKeepsItAndNeverWaitsForTheAnswer) {
  StringSink sink;
  ScriptedStart start(std::nullopt);
  AnsiRenderer renderer(sink, start);
  ScreenConsole console(renderer);
  // Neither the bell nor a move to a fixed place depends on where the cursor is. The setup can
  // therefore save and restore it without asking the source.
  console.bell();
  console.moveCursor(24, 11);
  console.writeLine("no fossil");
  EXPECT_EQ(sink.out, setupKeepingCursor + "\a\x1b[24;11H" + grey + "no fossil\r\n");
  EXPECT_TRUE(start.asked.empty());
  console.finish();
}

struct ClearCase {
  std::string name;
  std::optional<TerminalStart> start;
  std::string bytes;  // after the setup and the colour
};

// A row counts as in use up to the cursor, and the cursor's own row only when it stands past
// column 1: row 5 gives 4 line feeds at column 1 and 5 at column 3. The line feeds bring in as
// many blank rows at the bottom, so only the rows above need erasing, 1 to 24 - 5 = 19 in the
// second case. A cursor below row 24, or no answer, counts as all 24 rows.
TEST(AnsiRendererTest, ClearMovesTheRowsInUseIntoTheScrollbackThenBlanksRowsOneTo24) {
  const ClearCase cases[] = {
      {"cursor at the start of row 5", TerminalStart{5, 1},
       "\x1b[24;1H" + lineFeeds(4) + erasedRows(1, 20)},
      {"cursor inside row 5", TerminalStart{5, 3}, "\x1b[24;1H" + lineFeeds(5) + erasedRows(1, 19)},
      {"cursor on row 1", TerminalStart{1, 1}, erasedRows(1, 24)},
      {"cursor below row 24", TerminalStart{30, 1}, "\x1b[24;1H" + lineFeeds(24)},
      {"no answer", std::nullopt, "\x1b[24;1H" + lineFeeds(24)},
  };
  for (const ClearCase& test : cases) {
    StringSink sink;
    ScriptedStart start(test.start);
    AnsiRenderer renderer(sink, start);
    renderer.clear(Colour{7, 0});
    EXPECT_EQ(sink.out, setupKeepingCursor + grey + test.bytes + "\x1b[1;1H") << test.name;
    EXPECT_EQ(start.asked, std::vector<bool>{false}) << test.name << ": the clear never waits";
  }
}

// Thirty lines from row 3 run past row 24, so the whole text area is in use and the start that the
// source gave no longer counts.
TEST(AnsiRendererTest, AClearAfterTheRunScrolledMovesAllRowsIntoTheScrollback) {
  StringSink sink;
  ScriptedStart start(TerminalStart{3, 1});
  AnsiRenderer renderer(sink, start);
  ScreenConsole console(renderer);
  for (int line = 0; line < 30; ++line) console.writeLine("x");
  sink.out.clear();
  console.clear();
  EXPECT_EQ(sink.out, "\x1b[24;1H" + lineFeeds(24) + "\x1b[1;1H");
  sink.out.clear();
  console.writeLine("a");
  console.clear();
  // After the first clear only row 1 was written, so one line feed saves it and rows 1 to 23 are
  // erased. The colour is not sent again, as it has not changed.
  EXPECT_EQ(sink.out, "a\r\n\x1b[24;1H\n" + erasedRows(1, 23) + "\x1b[1;1H");
  console.finish();
}

TEST(AnsiRendererTest, SendsAColourOnlyWhenItChangesAndEndsLinesWithCrLf) {
  StringSink sink;
  ScriptedStart start(TerminalStart{1, 1});
  AnsiRenderer renderer(sink, start);
  ScreenConsole console(renderer);
  console.write("");  // the setup
  sink.out.clear();
  console.setColour(3, 0);
  console.writeLine("a");
  console.writeLine("b");
  console.setColour(12, 0);
  console.writeLine("c");
  // The second line has the same colour as the first and brings no sequence; the change to 12
  // brings one.
  EXPECT_EQ(sink.out, "\x1b[0;36;40ma\r\nb\r\n\x1b[0;91;40mc\r\n");
  console.finish();
}

TEST(AnsiRendererTest, WithoutColoursSendsNoSgrAtAll) {
  StringSink sink;
  ScriptedStart start(TerminalStart{1, 1});
  {
    AnsiRenderer renderer(sink, start, AnsiOptions{GlyphSet::utf8, false, 25});
    ScreenConsole console(renderer);
    console.clear();
    console.setColour(27, 0);
    console.writeLine("Have fun!");
    console.setColour(12, 0);
    console.write("x");
  }
  // An SGR sequence ends in the letter m, and none of the texts written here contains one, so a
  // search for that letter finds them all.
  EXPECT_EQ(sink.out.find('m'), std::string::npos) << sink.out;
  EXPECT_NE(sink.out.find("Have fun!"), std::string::npos);
  // The restoring bytes lack the colour reset too, since no colour was ever sent.
  EXPECT_TRUE(sink.out.ends_with("x\x1b\x37\x1b[r\x1b\x38\x1b[?7h\r\n")) << sink.out;
}

TEST(AnsiRendererTest, WrapsAtColumn80Itself) {
  StringSink sink;
  ScriptedStart start(TerminalStart{1, 1});
  AnsiRenderer renderer(sink, start);
  ScreenConsole console(renderer);
  // An empty text is enough to bring out the setup but not the colour, which is why grey is still
  // expected in front of the first characters.
  console.write("");  // the setup
  sink.out.clear();
  console.write(std::string(85, 'x'));
  // The setup turned the terminal's own wrap off, so the renderer has to send the line end after
  // the 80th character; the last 5 of the 85 follow on the next row.
  EXPECT_EQ(sink.out, grey + std::string(80, 'x') + "\r\n" + std::string(5, 'x'));
  console.finish();
}

struct GlyphCase {
  std::string name;
  GlyphSet glyphs;
  std::string shown;
};

TEST(AnsiRendererTest, OutsideBytesNeverBecomeControlSequences) {
  // The length is given because the text contains a zero byte, at which a plain C string would
  // end.
  const std::string hostile("\x1b[2J\a\r\n\x9b\x00\xfb\x9a", 11);
  // Every outside byte gives one glyph. The escape byte turns into an arrow or a question mark, so
  // the "[2J" after it is shown as text and clears nothing. The same holds for 0x9b, which some
  // terminals take for the start of a sequence on its own.
  const GlyphCase cases[] = {
      {"utf8", GlyphSet::utf8,
       "\xe2\x86\x90[2J\xe2\x80\xa2\xe2\x99\xaa\xe2\x97\x99\xc2\xa2 \xe2\x88\x9a\xc3\x9c"},
      {"ascii", GlyphSet::ascii, "?[2J???????"},
  };
  for (const GlyphCase& test : cases) {
    StringSink sink;
    ScriptedStart start(TerminalStart{1, 1});
    AnsiRenderer renderer(sink, start, AnsiOptions{test.glyphs, true, 25});
    ScreenConsole console(renderer);
    console.write("");  // the setup
    sink.out.clear();
    console.write(hostile);
    EXPECT_EQ(sink.out, grey + test.shown) << test.name;
    console.finish();
  }
}

TEST(AnsiRendererTest, AStopGivesTheTerminalBackAndTheContinuationTakesItAgainAtTheCursor) {
  StringSink sink;
  ScriptedStart start(TerminalStart{3, 1});
  AnsiRenderer renderer(sink, start);
  ScreenConsole console(renderer);
  console.setColour(3, 0);
  console.write("before");
  sink.out.clear();
  console.giveBack();
  EXPECT_EQ(sink.out, restore);
  sink.out.clear();
  console.takeAgain();
  console.write("after");
  // The terminal may have been changed during the stop, so setup, cursor and colour are all sent
  // again. The place comes from the model, row 3 and column 7 after the six characters of
  // "before"; the source would still say column 1.
  EXPECT_EQ(sink.out, "\x1b[?7l\x1b[1;24r\x1b[3;7H\x1b[0;36;40mafter");
  console.finish();
}

TEST(PlainRendererTest, WritesLinesWithoutEscapesBellsOrBreaks) {
  StringSink sink;
  PlainRenderer renderer(sink);
  {
    // The console starts at row 3, and nothing of that place reaches the output.
    ScreenConsole console(renderer, 3, 1);
    console.bell();
    console.moveCursor(24, 11);
    console.writeLine("no fossil");
    console.clear();
    console.setColour(11, 0);
    console.writeLine(std::string(100, 'r'));
    console.write("Have ");
    console.write("fun!");
  }
  // The bell, the move on an empty line and the clear leave no trace. The 100 characters stay on
  // one line although the model wraps at 80, the two writes join, and the finish ends the open
  // line.
  EXPECT_EQ(sink.out, "no fossil\n" + std::string(100, 'r') + "\nHave fun!\n");
  EXPECT_EQ(sink.out.find('\x1b'), std::string::npos);
}

TEST(PlainRendererTest, EndsAnOpenLineBeforeACursorMove) {
  StringSink sink;
  PlainRenderer renderer(sink);
  ScreenConsole console(renderer);
  console.write("open");
  // Without the line end sent here, the two texts would run together as "opennext".
  console.moveCursor(24, 11);
  console.writeLine("next");
  console.finish();
  EXPECT_EQ(sink.out, "open\nnext\n");
}

// Only the foreground: a light terminal shows no patches of another background.
TEST(PlainRendererTest, ColoursWhereAskedForEndWithEachLine) {
  StringSink sink;
  PlainRenderer renderer(sink, PlainOptions{GlyphSet::utf8, true});
  {
    ScreenConsole console(renderer);
    console.bell();
    console.setColour(11, 0);
    console.writeLine(std::string(90, 'b'));
    console.writeLine("");
    console.setColour(3, 4);
    console.writeLine("a");
    console.writeLine("b");
    console.setColour(27, 0);
    console.write("Have fun!");
  }
  // The background 4 is left out, and an empty line carries no sequence. Colour 3 is sent again
  // for "b" because the reset at the end of the line of "a" took it away. The last line is closed
  // by the finish, colour first.
  EXPECT_EQ(sink.out, "\x1b[0;96m" + std::string(90, 'b') +
                          "\x1b[0m\n\n\x1b[0;36ma\x1b[0m\n\x1b[0;36mb\x1b[0m\n"
                          "\x1b[0;96;5mHave fun!\x1b[0m\n");
}

TEST(PlainRendererTest, ShowsOutsideBytesInTheGlyphSetGiven) {
  StringSink sink;
  PlainRenderer renderer(sink, PlainOptions{GlyphSet::ascii, false});
  ScreenConsole console(renderer);
  // Three of the five bytes lie outside printable ASCII, and each becomes exactly one question
  // mark.
  console.writeLine("A\x1b\xfb\x80Z");
  console.finish();
  EXPECT_EQ(sink.out, "A???Z\n");
}

TEST(GlyphTest, PrintableAsciiIsItselfAndEveryOtherByteACp437Glyph) {
  // The ends of the byte range are included: 0x00 shows as a space and 0xFF as a no-break space,
  // so neither goes out as it is.
  const std::pair<unsigned char, std::string> cases[] = {
      {'A', "A"},       {' ', " "},       {'~', "~"},       {0x00, " "},
      {0x01, "\u263A"}, {0x07, "\u2022"}, {0x0D, "\u266A"}, {0x0A, "\u25D9"},
      {0x1A, "\u2192"}, {0x1B, "\u2190"}, {0x7F, "\u2302"}, {0x80, "\u00C7"},
      {0xB3, "\u2502"}, {0xE1, "\u00DF"}, {0xFE, "\u25A0"}, {0xFF, "\u00A0"},
  };
  for (const auto& [byte, glyph] : cases)
    EXPECT_EQ(glyphs(std::string(1, static_cast<char>(byte))), glyph) << int(byte);
  for (int byte = 0; byte < 256; ++byte) {
    std::string shown = glyphs(std::string(1, static_cast<char>(byte)));
    // A glyph may take several UTF-8 bytes, and they are checked one by one. The cast is needed
    // where char is signed, as bytes from 0x80 up would otherwise be negative and fail the
    // comparison.
    for (const char c : shown) {
      EXPECT_TRUE(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) << byte;
    }
  }
}

TEST(GlyphTest, WithoutUtf8EveryByteOutsidePrintableAsciiIsAQuestionMark) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  const std::string shown = glyphs(all, GlyphSet::ascii);
  // Stops the test when the size is wrong, since the loop below indexes all 256 places.
  ASSERT_EQ(shown.size(), 256u);
  for (int byte = 0; byte < 256; ++byte) {
    const bool printable = byte >= 0x20 && byte < 0x7F;
    EXPECT_EQ(shown[static_cast<std::size_t>(byte)], printable ? static_cast<char>(byte) : '?')
        << byte;
  }
}

}  // namespace
}  // namespace korvex
