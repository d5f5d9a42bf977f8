// korvex and korvex-stats meet one terminal alike: for each environment, the console's mode and
// the summary's look come from the same decision (colour, and glyphs in UTF-8 or not).

#include "stats/console_presentation.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace korvex::stats {
namespace {

using Variable = std::optional<std::string>;

// Gives one description of a terminal and its variables to both chooseConsoleMode and
// presentationFor, and compares each answer with what the table expects. A row holds the input
// first and the two expected answers last, and becomes one named test. Rows are filled by
// position, so a change in the order of the members here must be made in every row too. For a
// variable, {} means unset and "" means set but empty, and the rows keep the two apart because the
// outcome may rest on it.
struct EnvironmentCase {
  // Becomes the end of the test's name, so GoogleTest needs it to be unique and made of letters,
  // digits and underscores only; a blank or a hyphen would stop the test program from running its
  // tests.
  std::string name;
  // Without a terminal the layout is lines and there is no colour, even with TERM set to "xterm".
  // The glyphs do not depend on it: PipeUtf8 still expects UTF-8 from the locale alone.
  bool terminal;
  // The size decides only the layout. 25 rows by 80 columns get the screen, while 20 by 60 falls
  // back to lines and keeps its colour. Rows without a terminal give 0 for both.
  int rows;
  int columns;
  // Unset, empty and "dumb" come to the same result: lines without colour, even on a terminal that
  // is large enough for the screen.
  Variable term;
  // Any text here takes the colour away and leaves the layout as it was, as NoColor shows with
  // "1". An empty value counts as unset, so EmptyNoColor expects colour.
  Variable noColor;
  // The first of the next three that is set and not empty decides the glyphs, in the order they
  // stand here. In LcAllC the "C" wins over a lang of "C.UTF-8" and gives ASCII, while in
  // EmptyOnesSkipped two empty values are passed over and lang decides.
  Variable lcAll;
  // "en_US.utf8" must count as UTF-8 as well, so the codeset is matched without regard to letter
  // case or the hyphen. The same row has "C" in lang, which would give ASCII if it were asked
  // first.
  Variable lcCtype;
  // Only the part between the point and the @ counts as the codeset: "de_DE.UTF-8@euro" is UTF-8,
  // but "de_DE.ISO-8859-15@utf8" is not, so a search for "utf8" anywhere in the value would fail.
  // With all three variables unset the glyphs are ASCII.
  Variable lang;
  ConsoleMode korvex;
  // Here utf8 comes before colour, the other way round from the mode above. Both are bool, so
  // swapped values compile without a word. In every row colour equals the mode's colours, and utf8
  // is true exactly where the glyphs are utf8; a new row has to keep to this, or the two programs
  // would no longer be held to one decision.
  Presentation stats;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EnvironmentCase. Without it a failure would show the parameter as raw bytes instead of the
// case's name.
void PrintTo(const EnvironmentCase& test, std::ostream* out) {
  *out << test.name;
}

class ConsolePolicy : public testing::TestWithParam<EnvironmentCase> {};

// The answers are not compared with each other but each with its own expectation, so that a
// failure tells which of the two programs went astray.
TEST_P(ConsolePolicy, BothProgramsDecideAlike) {
  const EnvironmentCase& test = GetParam();
  // Filled from the row alone and not from the variables of the running process, so the result is
  // the same on a developer's terminal and in a build without one.
  ConsoleEnvironment environment;
  environment.terminal = test.terminal;
  environment.rows = test.rows;
  environment.columns = test.columns;
  environment.term = test.term;
  environment.noColor = test.noColor;
  environment.lcAll = test.lcAll;
  environment.lcCtype = test.lcCtype;
  environment.lang = test.lang;
  const ConsoleMode korvex = chooseConsoleMode(environment);
  // Field by field and without stopping at the first mismatch, so one run shows whether layout,
  // colour and glyphs are wrong together or only one of them.
  EXPECT_EQ(korvex.layout, test.korvex.layout);
  EXPECT_EQ(korvex.colours, test.korvex.colours);
  EXPECT_EQ(korvex.glyphs, test.korvex.glyphs);
  // Must be given the same object as chooseConsoleMode; a second one filled separately could
  // differ and hide a disagreement.
  const Presentation stats = presentationFor(environment);
  EXPECT_EQ(stats.colour, test.stats.colour);
  EXPECT_EQ(stats.utf8, test.stats.utf8);
}

// Short names for the table below, where each row would otherwise spell out the enumerations in
// full. They have to stand before the table that uses them.
constexpr auto screen = ConsoleLayout::screen;
constexpr auto lines = ConsoleLayout::lines;
constexpr auto utf8 = GlyphSet::utf8;
constexpr auto ascii = GlyphSet::ascii;

// korvex: {layout, colours, glyphs}; korvex-stats: {utf8, colour}.
INSTANTIATE_TEST_SUITE_P(
    Environments, ConsolePolicy,
    testing::Values(EnvironmentCase{"PipeUtf8",
                                    false,
                                    0,
                                    0,
                                    "xterm",
                                    {},
                                    {},
                                    {},
                                    "C.UTF-8",
                                    {lines, false, utf8},
                                    {true, false}},
                    EnvironmentCase{"XtermUtf8",
                                    true,
                                    25,
                                    80,
                                    "xterm",
                                    {},
                                    {},
                                    {},
                                    "C.UTF-8",
                                    {screen, true, utf8},
                                    {true, true}},
                    EnvironmentCase{"NoColor",
                                    true,
                                    25,
                                    80,
                                    "xterm",
                                    "1",
                                    {},
                                    {},
                                    "C.UTF-8",
                                    {screen, false, utf8},
                                    {true, false}},
                    EnvironmentCase{"EmptyNoColor",
                                    true,
                                    25,
                                    80,
                                    "xterm",
                                    "",
                                    {},
                                    {},
                                    "C.UTF-8",
                                    {screen, true, utf8},
                                    {true, true}},
                    EnvironmentCase{"TermUnset",
                                    true,
                                    25,
                                    80,
                                    {},
                                    {},
                                    {},
                                    {},
                                    "C.UTF-8",
                                    {lines, false, utf8},
                                    {true, false}},
                    EnvironmentCase{"TermEmpty",
                                    true,
                                    25,
                                    80,
                                    "",
                                    {},
                                    {},
                                    {},
                                    "C.UTF-8",
                                    {lines, false, utf8},
                                    {true, false}},
                    EnvironmentCase{"TermDumb",
                                    true,
                                    25,
                                    80,
                                    "dumb",
                                    {},
                                    {},
                                    {},
                                    "C.UTF-8",
                                    {lines, false, utf8},
                                    {true, false}},
                    EnvironmentCase{"SmallTerminal",
                                    true,
                                    20,
                                    60,
                                    "screen",
                                    {},
                                    {},
                                    {},
                                    "C.UTF-8",
                                    {lines, true, utf8},
                                    {true, true}},
                    EnvironmentCase{"NothingSet",
                                    true,
                                    25,
                                    80,
                                    "xterm",
                                    {},
                                    {},
                                    {},
                                    {},
                                    {screen, true, ascii},
                                    {false, true}},
                    EnvironmentCase{"LcAllC",
                                    true,
                                    25,
                                    80,
                                    "xterm",
                                    {},
                                    "C",
                                    {},
                                    "C.UTF-8",
                                    {screen, true, ascii},
                                    {false, true}},
                    EnvironmentCase{"LcCtypeBeforeLang",
                                    true,
                                    25,
                                    80,
                                    "xterm",
                                    {},
                                    {},
                                    "en_US.utf8",
                                    "C",
                                    {screen, true, utf8},
                                    {true, true}},
                    EnvironmentCase{"EmptyOnesSkipped",
                                    false,
                                    0,
                                    0,
                                    "xterm",
                                    {},
                                    "",
                                    "",
                                    "de_DE.UTF-8@euro",
                                    {lines, false, utf8},
                                    {true, false}},
                    EnvironmentCase{"Latin1",
                                    true,
                                    25,
                                    80,
                                    "xterm",
                                    {},
                                    {},
                                    {},
                                    "de_DE.ISO-8859-1",
                                    {screen, true, ascii},
                                    {false, true}},
                    // A name without a codeset is not UTF-8, even where the name is "UTF-8" itself.
                    EnvironmentCase{"NameWithoutCodeset",
                                    true,
                                    25,
                                    80,
                                    "xterm",
                                    {},
                                    {},
                                    "UTF-8",
                                    {},
                                    {screen, true, ascii},
                                    {false, true}},
                    EnvironmentCase{"Utf8OutsideTheCodeset",
                                    true,
                                    25,
                                    80,
                                    "xterm",
                                    {},
                                    {},
                                    {},
                                    "de_DE.ISO-8859-15@utf8",
                                    {screen, true, ascii},
                                    {false, true}}),
    [](const testing::TestParamInfo<EnvironmentCase>& tested) { return tested.param.name; });

}  // namespace
}  // namespace korvex::stats
