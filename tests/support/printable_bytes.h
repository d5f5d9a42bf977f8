#pragma once

// Bytes as a test's failure message can show them: CR, LF, other control and 8-bit bytes as
// escapes.

#include <string>
#include <string_view>

namespace korvex {

std::string printable(std::string_view bytes);

}  // namespace korvex
