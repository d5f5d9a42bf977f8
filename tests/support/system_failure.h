#pragma once

// How the support library reports a failed system call: an exception that names what failed and
// carries errno, so that a test or a benchmark shows the reason instead of going on half set up.

#include <string>

namespace korvex::support {

// Throws std::system_error for the current errno, naming what failed.
[[noreturn]] void fail(const std::string& what);

}  // namespace korvex::support
