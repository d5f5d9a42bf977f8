#pragma once

#include "console/console_mode.h"
#include "text/inert_text.h"

namespace korvex {

// What the host shows about standard output `fd`: whether it is a terminal and of what size
// (TIOCGWINSZ), and the variables TERM, NO_COLOR, LC_ALL, LC_CTYPE and LANG.
ConsoleEnvironment consoleEnvironmentOf(int fd);

// Which bytes 80h-FFh the reader of standard error may be shown, by the locale's character set.
TerminalCharset charsetOfLocale();

}  // namespace korvex
