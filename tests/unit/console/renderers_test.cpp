#include "console/renderers.h"

#include <gtest/gtest.h>

#include <string>

#include "console/cp437.h"

namespace korvex {
namespace {

struct StringSink : ByteSink {
  void send(std::string_view bytes) override { out.append(bytes); }
  std::string out;
};

TEST(AnsiRendererTest, ColoursMapToSgrInPcOrder) {
  const std::pair<Colour, std::string> cases[] = {
      {{7, 0}, "\x1b[0;37;40m"}, {{11, 0}, "\x1b[0;96;40m"}, {{6, 0}, "\x1b[0;33;40m"},
      {{3, 0}, "\x1b[0;36;40m"}, {{12, 0}, "\x1b[0;91;40m"}, {{27, 0}, "\x1b[0;96;40;5m"},
      {{1, 4}, "\x1b[0;34;41m"}, {{14, 7}, "\x1b[0;93;47m"},
  };
  for (const auto& [colour, sgr] : cases) EXPECT_EQ(AnsiRenderer::sgr(colour), sgr);
}

TEST(AnsiRendererTest, SetsUpTheScrollingRegionAndGivesTheTerminalBack) {
  StringSink sink;
  {
    AnsiRenderer renderer(sink, TerminalStart{5, 1, 25});
    ScreenConsole console(renderer, 5, 1);
    console.write("Have fun!");
  }
  EXPECT_EQ(sink.out,
            "\x1b[?7l\x1b[1;24r\x1b[5;1H"
            "\x1b[0;37;40mHave fun!"
            "\x1b[0m\x1b\x37\x1b[r\x1b\x38\x1b[?7h");
}

TEST(AnsiRendererTest, ACursorBelowRow24IsBroughtUpByScrollingTheTerminal) {
  const std::pair<TerminalStart, std::string> cases[] = {
      {{25, 1, 25}, "\x1b[?7l\x1b[25;1H\n\x1b[1;24r\x1b[24;1H"},
      {{40, 3, 50}, "\x1b[?7l\x1b[50;1H" + std::string(16, '\n') + "\x1b[1;24r\x1b[24;3H"},
      {{24, 1, 25}, "\x1b[?7l\x1b[1;24r\x1b[24;1H"},
      {{0, 0, 0}, "\x1b[?7l"},
  };
  for (const auto& [start, setup] : cases) {
    StringSink sink;
    AnsiRenderer renderer(sink, start);
    EXPECT_EQ(sink.out, setup);
  }
  EXPECT_EQ(AnsiRenderer::modelRow({40, 3, 50}), 24);
  EXPECT_EQ(AnsiRenderer::modelRow({0, 0, 0}), 24);
  EXPECT_EQ(AnsiRenderer::modelRow({7, 1, 25}), 7);
  EXPECT_EQ(AnsiRenderer::modelColumn({7, 90, 25}), 80);
}

TEST(AnsiRendererTest, SendsAColourOnlyWhenItChangesAndEndsLinesWithCrLf) {
  StringSink sink;
  AnsiRenderer renderer(sink, TerminalStart{1, 1, 25});
  ScreenConsole console(renderer);
  sink.out.clear();
  console.setColour(3, 0);
  console.writeLine("a");
  console.writeLine("b");
  console.setColour(12, 0);
  console.writeLine("c");
  EXPECT_EQ(sink.out, "\x1b[0;36;40ma\r\nb\r\n\x1b[0;91;40mc\r\n");
  console.finish();
}

TEST(AnsiRendererTest, WrapsAtColumn80Itself) {
  StringSink sink;
  AnsiRenderer renderer(sink, TerminalStart{1, 1, 25});
  ScreenConsole console(renderer);
  sink.out.clear();
  console.write(std::string(85, 'x'));
  EXPECT_EQ(sink.out, "\x1b[0;37;40m" + std::string(80, 'x') + "\r\n" + std::string(5, 'x'));
  console.finish();
}

TEST(AnsiRendererTest, OutsideBytesNeverBecomeControlSequences) {
  StringSink sink;
  AnsiRenderer renderer(sink, TerminalStart{1, 1, 25});
  ScreenConsole console(renderer);
  sink.out.clear();
  console.write(std::string("\x1b[2J\a\r\n\x9b\x00", 9));
  EXPECT_EQ(sink.out, "\x1b[0;37;40m\xe2\x86\x90[2J\xe2\x80\xa2\xe2\x99\xaa\xe2\x97\x99\xc2\xa2 ");
  console.finish();
}

TEST(AnsiRendererTest, ClearErasesRowsOneTo24InTheColourAndHomes) {
  StringSink sink;
  AnsiRenderer renderer(sink, TerminalStart{1, 1, 25});
  sink.out.clear();
  renderer.clear(Colour{7, 0});
  std::string expected = "\x1b[0;37;40m";
  for (int row = 1; row <= 24; ++row) expected += "\x1b[" + std::to_string(row) + ";1H\x1b[2K";
  EXPECT_EQ(sink.out, expected + "\x1b[1;1H");
}

TEST(PlainRendererTest, WritesLinesWithoutEscapesBellsOrBreaks) {
  StringSink sink;
  PlainRenderer renderer(sink);
  {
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
  EXPECT_EQ(sink.out, "no fossil\n" + std::string(100, 'r') + "\nHave fun!\n");
  EXPECT_EQ(sink.out.find('\x1b'), std::string::npos);
}

TEST(PlainRendererTest, EndsAnOpenLineBeforeACursorMove) {
  StringSink sink;
  PlainRenderer renderer(sink);
  ScreenConsole console(renderer);
  console.write("open");
  console.moveCursor(24, 11);
  console.writeLine("next");
  console.finish();
  EXPECT_EQ(sink.out, "open\nnext\n");
}

TEST(GlyphTest, PrintableAsciiIsItselfAndEveryOtherByteACp437Glyph) {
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
    for (unsigned char c : shown) EXPECT_TRUE(c >= 0x20 && c != 0x7F) << byte;
  }
}

}  // namespace
}  // namespace korvex
