#include "stats/entry_reader.h"

#include <bit>
#include <cstring>

#include "report/log_entry.h"

namespace korvex::stats {

namespace {

constexpr std::size_t stampSize = 8;

// "hh:mm:ss" and two blanks, tested on ten bytes at once: digits where the stamp has digits.
inline bool stampAt(const char* at) {
  std::uint64_t eight = 0;
  std::memcpy(&eight, at, sizeof eight);
  if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
  // Digits are 30h-39h: their high nibble is 3 and their low nibble + 6 stays below 10h.
  constexpr std::uint64_t digitPlaces = 0x0000FF0000FF0000ULL ^ 0xFFFFFFFFFFFFFFFFULL;
  constexpr std::uint64_t colons = 0x00003A00003A0000ULL;
  const std::uint64_t digits = eight & digitPlaces;
  const bool allDigits =
      ((digits & 0xF0F0F0F0F0F0F0F0ULL) == (0x3030303030303030ULL & digitPlaces)) &&
      (((digits & 0x0F0F0F0F0F0F0F0FULL) + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL &
       digitPlaces) == 0;
  return allDigits && (eight & ~digitPlaces) == colons && at[stampSize] == ' ' &&
         at[stampSize + 1] == ' ';
}

// "+ hh:mm:ss  " for the first line, "  hh:mm:ss  " for the others.
bool isStampedLine(std::string_view text, char lead) {
  return text.size() >= 2 + stampSize + 2 && text[0] == lead && text[1] == ' ' &&
         stampAt(text.data() + 2);
}

}  // namespace

bool beginsWithStamp(std::string_view text) {
  return text.size() >= stampSize + 2 && stampAt(text.data());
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
