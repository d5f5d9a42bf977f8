/*
 * Runs two tables of cases through the choice of console mode. The locale table sets the three
 * locale variables and checks the glyph set twice, directly from glyphSetOfLocale and again
 * through chooseConsoleMode, so the two must agree. The mode table sets the terminal flag, the
 * terminal type, the no-colour variable and the size, and checks layout and colours. Every case
 * fills its own ConsoleEnvironment, so the cases can run in whatever order.
 */
#include "console/console_mode.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace korvex {
namespace {

using Variable = std::optional<std::string>;

// A variable without a value is not set, which differs from one set to an empty string; the table
// needs both states.
struct LocaleCase {
  std::string name;
  Variable lcAll;
  Variable lcCtype;
  Variable lang;
  GlyphSet glyphs;
};

// GoogleTest finds this by argument-dependent lookup, so a failure shows the case's name and not
// its raw bytes.
void PrintTo(const LocaleCase& test, std::ostream* out) {
  *out << test.name;
}

class LocaleChoiceTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleChoiceTest, GlyphsFollowTheCharacterSetOfLcCtype) {
  ConsoleEnvironment environment;
  environment.lcAll = GetParam().lcAll;
  environment.lcCtype = GetParam().lcCtype;
  environment.lang = GetParam().lang;
  EXPECT_EQ(glyphSetOfLocale(environment), GetParam().glyphs);
  // The full choice runs on a terminal with a usable type, so the locale stays the only thing that
  // varies between cases.
  environment.terminal = true;
  environment.term = "xterm";
  EXPECT_EQ(chooseConsoleMode(environment).glyphs, GetParam().glyphs);
}

// The first non-empty variable decides, in the order lcAll, lcCtype, lang. LcCtypeBeforeLang stops
// at C and gives ascii although lang says C.UTF-8; EmptyCountsAsUnset passes two empty strings and
// reaches C.UTF-8. In the deciding value the codeset counts, as UTF-8 or utf8, and a modifier such
// as @euro does not disturb it.
INSTANTIATE_TEST_SUITE_P(
    Locales, LocaleChoiceTest,
    testing::Values(LocaleCase{"NothingSet", {}, {}, {}, GlyphSet::ascii},
                    LocaleCase{"LangCUtf8", {}, {}, "C.UTF-8", GlyphSet::utf8},
                    LocaleCase{"LangLowerUtf8", {}, {}, "en_US.utf8", GlyphSet::utf8},
                    LocaleCase{"LangWithModifier", {}, {}, "de_DE.UTF-8@euro", GlyphSet::utf8},
                    LocaleCase{"LangC", {}, {}, "C", GlyphSet::ascii},
                    LocaleCase{"LangPosix", {}, {}, "POSIX", GlyphSet::ascii},
                    LocaleCase{"LangWithoutCodeset", {}, {}, "en_US", GlyphSet::ascii},
                    LocaleCase{"LangLatin1", {}, {}, "de_DE.ISO-8859-1", GlyphSet::ascii},
                    LocaleCase{"LangEucJp", {}, {}, "ja_JP.eucJP", GlyphSet::ascii},
                    LocaleCase{"LcCtypeBeforeLang", {}, "C", "C.UTF-8", GlyphSet::ascii},
                    LocaleCase{"LcAllBeforeLcCtype", "C.UTF-8", "C", "C", GlyphSet::utf8},
                    LocaleCase{"LcAllCOverridesAll", "C", "C.UTF-8", "C.UTF-8", GlyphSet::ascii},
                    LocaleCase{"EmptyCountsAsUnset", "", "", "C.UTF-8", GlyphSet::utf8},
                    LocaleCase{"EmptyLcCtypeThenLangC", {}, "", "C", GlyphSet::ascii}),
    [](const testing::TestParamInfo<LocaleCase>& tested) { return tested.param.name; });

// Zero rows or columns stand for a size that is not known.
struct ModeCase {
  std::string name;
  bool terminal;
  Variable term;
  Variable noColor;
  int rows;
  int columns;
  ConsoleLayout layout;
  bool colours;
};

void PrintTo(const ModeCase& test, std::ostream* out) {
  *out << test.name;
}

class ConsoleModeTest : public testing::TestWithParam<ModeCase> {};

TEST_P(ConsoleModeTest, LayoutAndColoursFollowTheTerminalAndTheEnvironment) {
  const ModeCase& test = GetParam();
  ConsoleEnvironment environment;
  environment.terminal = test.terminal;
  environment.term = test.term;
  environment.noColor = test.noColor;
  environment.rows = test.rows;
  environment.columns = test.columns;
  const ConsoleMode mode = chooseConsoleMode(environment);
  EXPECT_EQ(mode.layout, test.layout);
  EXPECT_EQ(mode.colours, test.colours);
}

constexpr auto screen = ConsoleLayout::screen;
constexpr auto lines = ConsoleLayout::lines;

// The screen layout needs 25 rows and 80 columns: 25 by 79 and 24 by 80 both fall back to lines
// but keep their colours. An unknown dimension does not rule the screen out, so 30 rows by 0
// columns still gets it. A missing, empty or dumb terminal type costs both screen and colours,
// while a non-empty noColor costs the colours alone.
INSTANTIATE_TEST_SUITE_P(
    Terminals, ConsoleModeTest,
    testing::Values(ModeCase{"NotATerminal", false, "xterm", {}, 0, 0, lines, false},
                    ModeCase{"Xterm80x25", true, "xterm", {}, 25, 80, screen, true},
                    ModeCase{"LargerTerminal", true, "xterm", {}, 50, 132, screen, true},
                    ModeCase{"SizeUnknown", true, "xterm", {}, 0, 0, screen, true},
                    ModeCase{"NoColor", true, "xterm", "1", 25, 80, screen, false},
                    ModeCase{"EmptyNoColor", true, "xterm", "", 25, 80, screen, true},
                    ModeCase{"TermUnset", true, {}, {}, 25, 80, lines, false},
                    ModeCase{"TermEmpty", true, "", {}, 25, 80, lines, false},
                    ModeCase{"TermDumb", true, "dumb", {}, 25, 80, lines, false},
                    ModeCase{"Narrow", true, "xterm", {}, 25, 79, lines, true},
                    ModeCase{"Short", true, "xterm", {}, 24, 80, lines, true},
                    ModeCase{"Small60x20", true, "screen", {}, 20, 60, lines, true},
                    ModeCase{"SmallWithoutColour", true, "xterm", "yes", 20, 60, lines, false},
                    ModeCase{"OnlyRowsKnown", true, "xterm", {}, 30, 0, screen, true}),
    [](const testing::TestParamInfo<ModeCase>& tested) { return tested.param.name; });

}  // namespace
}  // namespace korvex
