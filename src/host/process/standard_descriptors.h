#pragma once

#include <string>
#include <vector>

#include "text/inert_text.h"

namespace korvex {

// Opens /dev/null on any of standard input, output and error that the caller left closed, so
// that no serial line or log can be given one of those numbers and receive the screen's output.
void keepStandardDescriptorsOpen();

// Writes the lines to `fd`, each made inert for `charset` and ended by LF, in one write; a
// descriptor that cannot take them loses them, never the run.
void writeLines(int fd, const std::vector<std::string>& lines, TerminalCharset charset);
inline void writeStandardErrorLines(const std::vector<std::string>& lines,
                                    TerminalCharset charset) {
  writeLines(2, lines, charset);
}

}  // namespace korvex
