#pragma once

// How the summary looks on this host: colour only on a terminal that is not "dumb" and not under
// NO_COLOR; block characters and code page 437 glyphs only where the locale's character set
// (LC_ALL, LC_CTYPE, LANG) is UTF-8.

#include "stats/summary_text.h"

namespace korvex::stats {

Presentation hostPresentation(int fd = 1);

}  // namespace korvex::stats
