#pragma once

// The DOS end-of-file mark at the end of a log. A DOS editor leaves one or more 1Ah bytes after
// the text; an entry is written from the first of them, over them. A 1Ah that other bytes follow
// (a mailer's lines appended after the mark) is text, and the entry goes after the last byte.

#include <cstddef>
#include <string_view>

namespace korvex {

inline constexpr char endOfFileMark = 0x1A;
// How far from the end of the file a mark is looked for.
inline constexpr std::size_t markWindow = 128;

// The position in `tail`, the end of the file, of the first 1Ah within its last markWindow bytes
// that nothing but 1Ah bytes follow to the end; npos when the file does not end in a mark.
std::size_t markInTail(std::string_view tail);

}  // namespace korvex
