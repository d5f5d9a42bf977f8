#include "host/terminal/cursor_report.h"

#include <string_view>

namespace korvex {

namespace {

constexpr char kEscape = '\x1b';
// Room for two numbers of any size a terminal has.
constexpr std::size_t kLongestAnswer = 16;

bool isDigit(char byte) {
  return byte >= '0' && byte <= '9';
}

// Whether `text` can still grow into ESC [ digits ; digits R.
bool beginsAnAnswer(std::string_view text) {
  if (text.size() > kLongestAnswer) return false;
  if (text.size() >= 2 && text[1] != '[') return false;
  bool separator = false;
  for (std::size_t at = 2; at < text.size(); ++at) {
    const char byte = text[at];
    const bool last = at + 1 == text.size();
    if (isDigit(byte)) continue;
    if (byte == ';' && !separator && at > 2) {
      separator = true;
      continue;
    }
    if (byte == 'R' && last && separator && isDigit(text[at - 1])) continue;
    return false;
  }
  return true;
}

int numberAt(std::string_view text, std::size_t& at) {
  int value = 0;
  while (at < text.size() && isDigit(text[at])) {
    // Numbers beyond any terminal's size are kept at a bound rather than overflowing.
    if (value < 100000) value = value * 10 + (text[at] - '0');
    ++at;
  }
  return value;
}

}  // namespace

bool CursorReportReader::take(char byte) {
  if (answer_) {
    keys_.push_back(byte);
    return true;
  }
  if (partial_.empty()) {
    if (byte == kEscape) {
      partial_.push_back(byte);
    } else {
      keys_.push_back(byte);
    }
    return false;
  }
  partial_.push_back(byte);
  if (!beginsAnAnswer(partial_)) {
    // Not the answer after all: keys, up to a new ESC that may begin it.
    partial_.pop_back();
    keys_ += partial_;
    partial_.clear();
    return take(byte);
  }
  if (byte != 'R') return false;
  std::size_t at = 2;
  TerminalStart start;
  start.row = numberAt(partial_, at);
  ++at;
  start.column = numberAt(partial_, at);
  partial_.clear();
  answer_ = start;
  return true;
}

}  // namespace korvex
