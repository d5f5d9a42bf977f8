/*
 * Gathers bytes into lines across calls, so a line split between two pieces stays whole, and words
 * the reason for a close.
 */
#include "host/serial/server_words.h"
#include "text/diagnostics.h"

namespace korvex {

namespace {

bool isBlank(char byte) {
  return byte == ' ' || byte == '\t';
}

bool hasText(const std::string& line) {
  for (char byte : line) {
    if (!isBlank(byte)) return true;
  }
  return false;
}

}  // namespace

void ServerWords::heard(std::string_view data) {
  for (char byte : data) {
    if (byte == '\r' || byte == '\n') {
      // In CR LF the LF finds current_ empty, so last_ survives; a moved-from string has
      // unspecified content, hence the clear() below.
      if (hasText(current_)) last_ = std::move(current_);
      current_.clear();
    } else if (current_.size() < maxLength) {
      current_.push_back(byte);
    }
  }
}

std::string ServerWords::lastLine() const {
  std::string line = hasText(current_) ? current_ : last_;
  while (!line.empty() && isBlank(line.back())) line.pop_back();
  for (char& byte : line) {
    // Where char is signed, bytes from 80h up are negative and already caught by the first test.
    if (byte < ' ' || byte > '~') byte = '?';
  }
  return line;
}

std::string closedByServer(std::string_view words) {
  std::string reason(diagnostic::closedByServer);
  if (!words.empty()) reason.append(": ").append(words);
  return reason;
}

}  // namespace korvex
