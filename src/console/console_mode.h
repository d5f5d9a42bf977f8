#pragma once

// How the console meets standard output, chosen from what the host found there: the model's
// screen drawn with ANSI sequences, or plain lines; colours or none; glyphs in UTF-8 or '?'.

#include <optional>
#include <string>

#include "console/cp437.h"

namespace korvex {

// What the host found: whether standard output is a terminal, its size (0 where unknown), and
// the environment variables that decide (nothing for a variable that is not set).
struct ConsoleEnvironment {
  bool terminal = false;
  int rows = 0;
  int columns = 0;
  std::optional<std::string> term;
  std::optional<std::string> noColor;
  std::optional<std::string> lcAll;
  std::optional<std::string> lcCtype;
  std::optional<std::string> lang;
};

enum class ConsoleLayout { screen, lines };

struct ConsoleMode {
  ConsoleLayout layout = ConsoleLayout::lines;
  bool colours = false;
  GlyphSet glyphs = GlyphSet::ascii;
  friend bool operator==(const ConsoleMode&, const ConsoleMode&) = default;
};

// The screen on a terminal of at least 80 x 25 (a size of 0 is unknown and counts as 80 or 25)
// whose TERM is set and not "dumb"; plain lines otherwise. Colours on a terminal unless NO_COLOR is
// set and not empty, or TERM is unset or "dumb". Glyphs by the character set of LC_CTYPE.
ConsoleMode chooseConsoleMode(const ConsoleEnvironment& environment);

// The character set of LC_CTYPE as the C library takes it from the environment: the first of
// LC_ALL, LC_CTYPE and LANG that is set and not empty names the locale, and its codeset (after
// the '.', up to an '@') is UTF-8 in any spelling ("UTF-8", "utf8"). "C", "POSIX", a locale
// without a codeset and an unset locale are not UTF-8.
GlyphSet glyphSetOfLocale(const ConsoleEnvironment& environment);

}  // namespace korvex
