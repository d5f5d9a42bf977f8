#pragma once

namespace korvex {

// Opens /dev/null on any of standard input, output and error that the caller left closed, so
// that no serial line or log can be given one of those numbers and receive the screen's output.
void keepStandardDescriptorsOpen();

}  // namespace korvex
