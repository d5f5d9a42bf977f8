/*
 * Passes what the console environment shows for `fd` to presentationFor, which decides the look.
 */
#include "host/stats/presentation.h"

#include "host/terminal/console_environment.h"
#include "stats/console_presentation.h"

namespace korvex::stats {

Presentation hostPresentation(int fd) {
  return presentationFor(consoleEnvironmentOf(fd));
}

}  // namespace korvex::stats
