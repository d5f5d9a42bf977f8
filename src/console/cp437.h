#pragma once

#include <string>
#include <string_view>

namespace korvex {

// How a terminal can show the bytes that are not printable ASCII: as their code page 437 glyphs
// in UTF-8, or, where its character set is not UTF-8, as '?'.
enum class GlyphSet { utf8, ascii };

// Appends how the PC text screen shows each byte: printable ASCII as itself, every other byte
// (control bytes included) as its glyph in `set`. No byte passes through as a control character,
// and under GlyphSet::ascii no byte 80h-FFh is appended at all.
void appendGlyphs(std::string& out, std::string_view bytes, GlyphSet set);
std::string glyphs(std::string_view bytes, GlyphSet set = GlyphSet::utf8);

}  // namespace korvex
