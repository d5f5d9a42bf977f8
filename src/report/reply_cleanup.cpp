/*
 * Reduces a modem reply to its report by folding first and cutting afterwards. CR runs must go
 * before blank lines: in CR LF CR CR LF the two pairs become neighbours only once the doubled CR
 * is one.
 */
#include "report/reply_cleanup.h"

namespace korvex {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';

bool isCrLfAt(std::string_view text, std::size_t i) {
  return i + 1 < text.size() && text[i] == kCr && text[i + 1] == kLf;
}

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c;
}

}  // namespace

std::int16_t countOccurrences(std::string_view text, std::string_view pattern) {
  if (text.size() < pattern.size()) return 0;
  long count = 0;
  // Moving on by one position lets matches overlap: "aa" is found twice in "aaa".
  for (std::size_t i = 0; i + pattern.size() <= text.size(); ++i) {
    if (text.compare(i, pattern.size(), pattern) == 0) ++count;
  }
  return count16(count);
}

Text foldCrRuns(const Text& text) {
  std::string_view in = text.view();
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == kCr && !out.empty() && out.back() == kCr) continue;
    out.push_back(in[i]);
  }
  return Text(out);
}

Text foldBlankLines(const Text& text) {
  std::string_view in = text.view();
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    if (!isCrLfAt(in, i)) {
      out.push_back(in[i++]);
      continue;
    }
    out.append("\r\n");
    i += 2;
    while (isCrLfAt(in, i)) i += 2;
  }
  return Text(out);
}

std::int16_t positionOfOkLine(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (upper(text[i]) != 'O' || upper(text[i + 1]) != 'K') continue;
    // After an LF or at the start only, so the "OK" inside "BOOK" is passed over.
    bool startsLine = i == 0 || text[i - 1] == kLf;
    bool endsLine = i + 2 == text.size() || text[i + 2] == kCr || text[i + 2] == kLf;
    if (startsLine && endsLine) return static_cast<std::int16_t>(i + 1);
  }
  return 0;
}

Text cleanReply(const Text& reply, const Text& reportMode) {
  Text text = foldBlankLines(foldCrRuns(reply));
  // An empty text must leave here, since the count below would come to 0 - 0 + 1 = 1.
  if (text.empty()) return text;
  if (!(reportMode == Text("LONG"))) {
    std::int16_t d = positionOf(text.view(), "Disconnect");
    // With 30 characters and "Disconnect" at position 11, the last 30 - 11 + 1 = 20 are kept.
    text = lastChars(text, count16(long{text.length()} - d + 1));
  }
  std::int16_t k = positionOfOkLine(text.view());
  // The position counts from 1, so k - 1 keeps just what precedes the "O"; an "OK" at the very
  // start leaves nothing.
  if (k > 0) text = leftChars(text, k - 1);
  return text;
}

}  // namespace korvex
