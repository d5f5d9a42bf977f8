#include "stats/entry_reader.h"

#include "report/log_writer.h"

namespace korvex::stats {

namespace {

constexpr std::size_t stampSize = 8;

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// "+ hh:mm:ss  " for the first line, "  hh:mm:ss  " for the others.
bool isStampedLine(std::string_view text, char lead) {
  return text.size() >= 2 + stampSize + 2 && text[0] == lead && text[1] == ' ' &&
         beginsWithStamp(text.substr(2));
}

}  // namespace

bool beginsWithStamp(std::string_view text) {
  if (text.size() < stampSize + 2) return false;
  for (std::size_t i = 0; i < stampSize; ++i) {
    const bool colon = i == 2 || i == 5;
    if (colon ? text[i] != ':' : !isDigit(text[i])) return false;
  }
  return text[stampSize] == ' ' && text[stampSize + 1] == ' ';
}

void EntryReader::line(std::string_view text, std::uint64_t number) {
  if (state_ == State::afterShortHeader) {
    state_ = State::mailer;
    if (beginsWithStamp(text)) {
      LogEntry entry;
      entry.kind = EntryKind::notListening;
      entry.line = headerLine_;
      entry.stamp = std::string(text.substr(0, stampSize));
      sink_.entry(entry);
      return;
    }
  } else if (state_ == State::inReport) {
    const bool first = !entry_.stamp.has_value();
    if (isStampedLine(text, first ? '+' : ' ')) {
      if (first) entry_.stamp = std::string(text.substr(2, stampSize));
      fields_->take(text.substr(2 + stampSize + 2));
      return;
    }
    endReport();
  }
  if (text.size() == reportHeaderLine.size() && text == reportHeaderLine) {
    startReport(number);
  } else if (text.size() == shortHeaderLine.size() && text == shortHeaderLine) {
    state_ = State::afterShortHeader;
    headerLine_ = number;
  }
}

void EntryReader::finish() {
  if (state_ == State::inReport) endReport();
  state_ = State::mailer;
}

void EntryReader::startReport(std::uint64_t number) {
  state_ = State::inReport;
  entry_ = LogEntry{};
  entry_.line = number;
  fields_.emplace(entry_);
}

void EntryReader::endReport() {
  state_ = State::mailer;
  fields_.reset();
  sink_.entry(entry_);
}

}  // namespace korvex::stats
