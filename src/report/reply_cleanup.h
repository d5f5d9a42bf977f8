#pragma once

// Turns the modem's raw reply into the report text: doubled CRs and blank lines folded, the part
// before "Disconnect" dropped unless the report mode is "LONG", and the reply cut before its
// "OK" result line.

#include <cstdint>
#include <string_view>

#include "text/text.h"

namespace korvex {

// The number of positions at which `pattern` starts in `text`; occurrences may overlap.
std::int16_t countOccurrences(std::string_view text, std::string_view pattern);

// Every run of two or more CRs becomes one CR.
Text foldCrRuns(const Text& text);
// Every run of consecutive CR LF pairs becomes one CR LF.
Text foldBlankLines(const Text& text);
// Position (from 1) of the first "OK", in any letter case, that is a line of its own: at the
// start or right after an LF, and followed by CR, LF or the end. 0 when there is none.
std::int16_t positionOfOkLine(std::string_view text);

// The report text; may be empty. Raises error 6 when a short-mode cut of a 32767-character text
// without "Disconnect" overflows its count.
Text cleanReply(const Text& reply, const Text& reportMode);

}  // namespace korvex
