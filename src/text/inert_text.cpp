/*
 * Walks the input once, putting control bytes into caret form and replacing high bytes that may
 * not pass with '?'. inertLines() does this before it adds its own LF, so an LF inside a line
 * comes out as "^J" and cannot start another line.
 */
#include "text/inert_text.h"

#include <cstdint>

#include "text/utf8.h"

namespace korvex {

namespace {

// Expects a valid sequence, so the second byte is at least 80h and needs no lower bound here.
bool isC1Control(std::string_view sequence) {
  return sequence.size() == 2 && static_cast<std::uint8_t>(sequence[0]) == 0xC2 &&
         static_cast<std::uint8_t>(sequence[1]) <= 0x9F;
}

}  // namespace

std::string inertText(std::string_view bytes, TerminalCharset charset) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto byte = static_cast<std::uint8_t>(bytes[at]);
    if (byte < 0x20 || byte == 0x7F) {
      out.push_back('^');
      // Flipping bit 40h turns 1Bh into '[' (5Bh) and 7Fh into '?' (3Fh), so one expression serves
      // both ranges.
      out.push_back(static_cast<char>(byte ^ 0x40));
      ++at;
      continue;
    }
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte));
      ++at;
      continue;
    }
    const std::size_t length =
        charset == TerminalCharset::utf8 ? utf8SequenceLength(bytes.substr(at)) : 0;
    if (length == 0) {
      // Skips one byte only, so that a valid sequence right after a stray byte is still found.
      out.push_back('?');
      ++at;
      continue;
    }
    const std::string_view sequence = bytes.substr(at, length);
    if (isC1Control(sequence)) {
      out.append(length, '?');
    } else {
      out.append(sequence);
    }
    at += length;
  }
  return out;
}

std::string inertLines(const std::vector<std::string>& lines, TerminalCharset charset) {
  std::string text;
  for (const std::string& line : lines) text.append(inertText(line, charset)).push_back('\n');
  return text;
}

}  // namespace korvex
