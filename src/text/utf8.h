#pragma once

// UTF-8 as the host's terminals and file names use it.

#include <cstddef>
#include <string_view>

namespace korvex {

// The length of the valid UTF-8 sequence at the front of `bytes` (shortest form, no surrogates,
// at most U+10FFFF): 1 for an ASCII byte, 0 where none starts there or `bytes` is empty.
std::size_t utf8SequenceLength(std::string_view bytes);

}  // namespace korvex
