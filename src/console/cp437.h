#pragma once

#include <string>
#include <string_view>

namespace korvex {

// Appends how the PC text screen shows a byte: printable ASCII as itself, every other byte
// (control bytes included) as its code page 437 glyph in UTF-8. No byte passes through as a
// control character.
void appendGlyph(std::string& out, unsigned char byte);
std::string glyphs(std::string_view bytes);

}  // namespace korvex
