/*
 * Maps bytes to text one by one, leaving 20h to 7Eh as they are. A backslash is not doubled, so
 * the text is for reading and cannot be turned back for certain.
 */
#include "support/printable_bytes.h"

#include <cstdio>

namespace korvex {

std::string printable(std::string_view bytes) {
  std::string text;
  for (const char character : bytes) {
    // Where char is signed, E9h would be negative and widen to ffffffe9 in the escape.
    const auto byte = static_cast<unsigned char>(character);
    if (byte == '\r') {
      text += "\\r";
    } else if (byte == '\n') {
      text += "\\n";
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      text += escape;
    } else {
      text += static_cast<char>(byte);
    }
  }
  return text;
}

}  // namespace korvex
