#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvex {

// Which bytes 80h-FFh a reader's terminal can be handed without harm: a valid UTF-8 sequence
// under a UTF-8 locale, none under any other character set.
enum class TerminalCharset { utf8, other };

// Bytes from outside (a path, a device word, a server's text) made safe to show on a terminal:
// every control byte (00h-1Fh, 7Fh) in caret notation as `cat -v` writes it ("^[" for ESC, "^?"
// for DEL). Under `utf8` a valid UTF-8 sequence passes unless it encodes a C1 control
// (U+0080-U+009F, which terminals obey), and every other byte 80h-FFh is '?'; under `other`
// every byte 80h-FFh is '?'. Linear in the input.
std::string inertText(std::string_view bytes, TerminalCharset charset);

// The lines for standard error, each made inert and ended by LF.
std::string inertLines(const std::vector<std::string>& lines, TerminalCharset charset);

}  // namespace korvex
