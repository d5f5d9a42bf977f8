/*
 * Gathers what a descriptor and the environment variables show, leaving their meaning to code such
 * as glyphSetOfLocale.
 */
#include "host/terminal/console_environment.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

namespace korvex {

namespace {

// An unset variable gives nullopt and one set to nothing an empty string, so the two stay
// distinct.
std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

ConsoleEnvironment consoleEnvironmentOf(int fd) {
  ConsoleEnvironment environment;
  environment.terminal = isatty(fd) == 1;
  struct winsize size {};
  // Without a terminal, or when the size query fails, rows and columns keep their initial values.
  if (environment.terminal && ioctl(fd, TIOCGWINSZ, &size) == 0) {
    environment.rows = size.ws_row;
    environment.columns = size.ws_col;
  }
  environment.term = variable("TERM");
  environment.noColor = variable("NO_COLOR");
  environment.lcAll = variable("LC_ALL");
  environment.lcCtype = variable("LC_CTYPE");
  environment.lang = variable("LANG");
  return environment;
}

TerminalCharset charsetOfLocale() {
  return glyphSetOfLocale(consoleEnvironmentOf(2)) == GlyphSet::utf8 ? TerminalCharset::utf8
                                                                     : TerminalCharset::other;
}

}  // namespace korvex
