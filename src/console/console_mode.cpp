/*
 * Decides how a run's output will look from the facts gathered in ConsoleEnvironment, without
 * touching the terminal itself. chooseConsoleMode starts from the default mode, plain lines
 * without colours, and returns early where the terminal cannot do more. The glyph set comes from
 * the locale variables alone.
 */
#include "console/console_mode.h"

#include <string_view>

namespace korvex {

namespace {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

bool setAndNotEmpty(const std::optional<std::string>& variable) {
  return variable && !variable->empty();
}

// "UTF-8", "utf8", "Utf-8" alike: letters compared without case, '-' and '_' left out.
bool namesUtf8(std::string_view codeset) {
  std::string folded;
  for (char c : codeset) {
    if (c == '-' || c == '_') continue;
    folded.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return folded == "utf8";
}

}  // namespace

GlyphSet glyphSetOfLocale(const ConsoleEnvironment& environment) {
  for (const std::optional<std::string>* variable :
       {&environment.lcAll, &environment.lcCtype, &environment.lang}) {
    if (!setAndNotEmpty(*variable)) continue;
    std::string_view locale = **variable;
    std::size_t dot = locale.find('.');
    // The first variable that is set decides alone: LC_ALL=C gives ascii even when LANG names
    // UTF-8.
    if (dot == std::string_view::npos) return GlyphSet::ascii;
    std::string_view codeset = locale.substr(dot + 1);
    // Without an '@' the whole rest stays; "de_DE.UTF-8@euro" leaves "UTF-8".
    codeset = codeset.substr(0, codeset.find('@'));
    return namesUtf8(codeset) ? GlyphSet::utf8 : GlyphSet::ascii;
  }
  return GlyphSet::ascii;
}

ConsoleMode chooseConsoleMode(const ConsoleEnvironment& environment) {
  ConsoleMode mode;
  // Set before the early returns, so that output that is not a terminal follows the locale too.
  mode.glyphs = glyphSetOfLocale(environment);
  if (!environment.terminal) return mode;
  const bool dumb = !setAndNotEmpty(environment.term) || *environment.term == "dumb";
  if (dumb) return mode;
  mode.colours = !setAndNotEmpty(environment.noColor);
  // A size the terminal does not tell is taken as the screen's own.
  const int rows = environment.rows > 0 ? environment.rows : kScreenRows;
  const int columns = environment.columns > 0 ? environment.columns : kScreenColumns;
  const bool roomForTheScreen = rows >= kScreenRows && columns >= kScreenColumns;
  mode.layout = roomForTheScreen ? ConsoleLayout::screen : ConsoleLayout::lines;
  return mode;
}

}  // namespace korvex
