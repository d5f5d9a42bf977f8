#include "text/inert_text.h"

#include <cstdint>

namespace korvex {

namespace {

// The length of the valid UTF-8 sequence that starts `bytes` at `at` (shortest form, no
// surrogates, at most U+10FFFF), 0 where none starts there.
std::size_t utf8SequenceAt(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (bytes.size() - at < length) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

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
      out.push_back(static_cast<char>(byte ^ 0x40));
      ++at;
      continue;
    }
    if (byte < 0x80) {
      out.push_back(static_cast<char>(byte));
      ++at;
      continue;
    }
    const std::size_t length = charset == TerminalCharset::utf8 ? utf8SequenceAt(bytes, at) : 0;
    if (length == 0) {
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
