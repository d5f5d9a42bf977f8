/*
 * Checks the length limit where bytes enter a Text, by constructor or append(), and the string
 * functions build their results through these two. Failures leave as numbered errors through
 * raiseError().
 */
#include "text/text.h"

#include <algorithm>

#include "text/run_error.h"

namespace korvex {

namespace {
constexpr char blank = ' ';
}

Text::Text(std::string_view bytes) {
  if (bytes.size() > static_cast<std::size_t>(maxLength)) raiseError(error::illegalFunctionCall);
  bytes_.assign(bytes);
}

Text& Text::append(std::string_view bytes) {
  // Subtracts from the limit instead of adding the sizes, so nothing can wrap: with 32760 bytes
  // held, 7 more fit and 8 raise the error.
  if (bytes.size() > static_cast<std::size_t>(maxLength) - bytes_.size()) {
    raiseError(error::illegalFunctionCall);
  }
  bytes_.append(bytes);
  return *this;
}

Text operator+(const Text& a, std::string_view b) {
  Text joined = a;
  joined.append(b);
  return joined;
}

Text operator+(const Text& a, const Text& b) {
  return a + b.view();
}

std::int16_t count16(long value) {
  if (value < -32768 || value > 32767) raiseError(error::overflow);
  return static_cast<std::int16_t>(value);
}

std::int16_t positionOf(std::string_view s, std::string_view t) {
  return positionOf(s, t, 1);
}

std::int16_t positionOf(std::string_view s, std::string_view t, int start) {
  // A start one past the end is allowed: in "abc", start 4 finds only an empty t, at position 4,
  // and start 5 gives 0.
  if (s.empty() || start < 1 || static_cast<std::size_t>(start - 1) > s.size()) return 0;
  std::size_t found = s.find(t, static_cast<std::size_t>(start - 1));
  if (found == std::string_view::npos) return 0;
  return static_cast<std::int16_t>(found + 1);
}

Text leftChars(const Text& s, int n) {
  // Must come before the cast, which would turn -1 into a huge count and return all of s.
  if (n < 0) raiseError(error::illegalFunctionCall);
  return Text(s.view().substr(0, static_cast<std::size_t>(n)));
}

Text lastChars(const Text& s, int n) {
  if (n < 0) raiseError(error::illegalFunctionCall);
  std::string_view all = s.view();
  std::size_t keep = std::min(all.size(), static_cast<std::size_t>(n));
  return Text(all.substr(all.size() - keep));
}

Text upperCased(const Text& s) {
  std::string copy(s.view());
  for (char& c : copy) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  }
  return Text(copy);
}

// "  AB CD" gives "AB" and leaves " CD" with four blanks behind it: the blank that ended the word
// stays in front, and the next call skips it. When only blanks are left, the result is empty and
// `working` is unchanged.
Text firstWord(Text& working) {
  std::string_view t = working.view();
  std::size_t begin = t.find_first_not_of(blank);
  if (begin == std::string_view::npos) return Text();
  std::size_t end = std::min(t.find(blank, begin), t.size());
  Text word(t.substr(begin, end - begin));
  std::string rest(t.substr(end));
  rest.resize(t.size(), blank);
  working = Text(rest);
  return word;
}

}  // namespace korvex
