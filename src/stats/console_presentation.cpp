/*
 * Asks chooseConsoleMode once and carries its glyph set and colour answer into the summary's
 * Presentation.
 */
#include "stats/console_presentation.h"

namespace korvex::stats {

Presentation presentationFor(const ConsoleEnvironment& environment) {
  const ConsoleMode mode = chooseConsoleMode(environment);
  Presentation how;
  how.utf8 = mode.glyphs == GlyphSet::utf8;
  how.colour = mode.colours;
  return how;
}

}  // namespace korvex::stats
