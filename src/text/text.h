#pragma once

// The text type shared by every part of a run: 8-bit bytes, any value, at most 32767 of them.
// Positions count from 1, and 0 means "does not occur". Positions, lengths and counts are
// 16-bit signed values: arithmetic that leaves -32768..32767 raises error 6 (see count16), a
// text that would grow past 32767 bytes raises error 5.

#include <cstdint>
#include <string>
#include <string_view>

namespace korvex {

class Text {
 public:
  static constexpr int maxLength = 32767;

  Text() = default;
  // Raises error 5 when `bytes` is longer than maxLength.
  explicit Text(std::string_view bytes);

  std::int16_t length() const { return static_cast<std::int16_t>(bytes_.size()); }
  bool empty() const { return bytes_.empty(); }
  std::string_view view() const { return bytes_; }
  const std::string& str() const { return bytes_; }
  // The byte at a position counted from 1.
  unsigned char at(int position) const {
    return static_cast<unsigned char>(bytes_[static_cast<std::size_t>(position - 1)]);
  }

  // Joins at the end; raises error 5 when the result would pass maxLength.
  Text& append(std::string_view bytes);
  Text& operator+=(std::string_view bytes) { return append(bytes); }
  Text& operator+=(const Text& other) { return append(other.view()); }

  friend bool operator==(const Text&, const Text&) = default;

 private:
  std::string bytes_;
};

Text operator+(const Text& a, std::string_view b);
Text operator+(const Text& a, const Text& b);

// A 16-bit signed count from wider arithmetic; raises error 6 outside -32768..32767.
std::int16_t count16(long value);

// Position of the first occurrence of t in s, counted from 1; 0 when t does not occur or s is
// empty. Byte by byte, case-sensitive.
std::int16_t positionOf(std::string_view s, std::string_view t);
// The same search beginning at a position counted from 1 (like a search from `start` on).
std::int16_t positionOf(std::string_view s, std::string_view t, int start);

// The first n characters of s: all of s when n reaches its length; error 5 for a negative n.
Text leftChars(const Text& s, int n);
// The last n characters of s: all of s when n reaches its length; error 5 for a negative n.
Text lastChars(const Text& s, int n);
// A copy in which a..z become A..Z; every other byte is unchanged.
Text upperCased(const Text& s);

// Takes the first word of `working` (up to the next blank), moves what followed it to the front
// and fills the freed places with blanks, so that `working` keeps its length. Only the byte 20h
// is a blank. A word is never cut short.
Text firstWord(Text& working);

}  // namespace korvex
