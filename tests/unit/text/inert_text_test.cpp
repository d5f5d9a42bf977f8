/*
 * Checks how inertText rewrites arbitrary bytes so that a terminal shows them instead of obeying
 * them, and how inertLines applies this to whole lines.
 */
#include "text/inert_text.h"

#include <gtest/gtest.h>

#include <string>

namespace korvex {
namespace {

struct InertCase {
  std::string name;
  std::string bytes;
  TerminalCharset charset;
  std::string shown;
};

class InertTextTest : public testing::TestWithParam<InertCase> {};

TEST_P(InertTextTest, ShowsBytesFromOutsideWithoutActingOnTheTerminal) {
  EXPECT_EQ(inertText(GetParam().bytes, GetParam().charset), GetParam().shown);
}

constexpr TerminalCharset utf8 = TerminalCharset::utf8;
constexpr TerminalCharset other = TerminalCharset::other;

// A control byte shows as a caret and the byte with bit 0x40 flipped: 0x1b gives ^[ and 0x7f gives
// ^?. Each rejected byte becomes one question mark, so U+009B, two bytes in UTF-8, gives two,
// while U+00A0, just past the C1 range, passes. ED A0 80 would be U+D800 and F4 90 80 80 U+110000,
// which UTF-8 may not encode.
INSTANTIATE_TEST_SUITE_P(
    Inert, InertTextTest,
    testing::Values(InertCase{"PrintableAsciiStays", "/var/log/fido/system.log", utf8,
                              "/var/log/fido/system.log"},
                    InertCase{"ControlBytesInCaretNotation",
                              std::string("a\x1b[2J\t\r\n\x7f\0z", 11), utf8, "a^[[2J^I^M^J^?^@z"},
                    InertCase{"Utf8PassesUnderUtf8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                              utf8, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
                    InertCase{"C1ControlsAreQuestionMarks",
                              "a\xc2\x9b"
                              "2J\xc2\x80\xc2\x9f\xc2\xa0",
                              utf8, "a??2J????\xc2\xa0"},
                    InertCase{"ALoneC1ByteIsAQuestionMark",
                              "\x9b"
                              "31m",
                              utf8, "?31m"},
                    InertCase{"TruncatedAndOverlongSequences",
                              "\xc3 \xe2\x82 \xc0\xaf \xe0\x80\xaf", utf8, "? ?? ?? ???"},
                    InertCase{"SurrogatesAndBeyondTheLastCodePoint",
                              "\xed\xa0\x80 \xf4\x90\x80\x80", utf8, "??? ????"},
                    InertCase{"EveryHighByteIsAQuestionMarkElsewhere", "caf\xc3\xa9\xc2\x9b", other,
                              "caf????"}),
    [](const auto& tested) { return tested.param.name; });

// A line feed inside a line becomes ^J, so one message cannot look like two; the real LF is added
// after that.
TEST(InertLinesTest, EndsEachLineByLfAfterMakingItInert) {
  EXPECT_EQ(inertLines({"korvex: a\nb", "korvex: c"}, utf8), "korvex: a^Jb\nkorvex: c\n");
}

}  // namespace
}  // namespace korvex
