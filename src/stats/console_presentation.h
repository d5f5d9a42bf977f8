#pragma once

// The summary's look, taken from the console's own decision so that korvex and korvex-stats
// treat a terminal alike: colour where the console would colour, block bars and code page 437
// glyphs where the console would show glyphs in UTF-8.

#include "console/console_mode.h"
#include "stats/summary_text.h"

namespace korvex::stats {

Presentation presentationFor(const ConsoleEnvironment& environment);

}  // namespace korvex::stats
