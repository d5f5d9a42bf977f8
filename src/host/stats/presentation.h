#pragma once

// How the summary looks on this host, decided as the console decides from what standard output
// `fd` is and from TERM, NO_COLOR, LC_ALL, LC_CTYPE and LANG.

#include "stats/summary_text.h"

namespace korvex::stats {

Presentation hostPresentation(int fd = 1);

}  // namespace korvex::stats
