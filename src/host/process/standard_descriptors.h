#pragma once

#include <string>
#include <vector>

namespace korvex {

// Opens /dev/null on any of standard input, output and error that the caller left closed, so
// that no serial line or log can be given one of those numbers and receive the screen's output.
void keepStandardDescriptorsOpen();

// Writes the lines to standard error, each ended by LF, in one write; a standard error that
// cannot take them loses them, never the run.
void writeStandardErrorLines(const std::vector<std::string>& lines);

}  // namespace korvex
