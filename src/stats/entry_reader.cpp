#include "stats/entry_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "report/log_entry.h"
#include "stats/byte_bits.h"

namespace korvex::stats {

namespace {

constexpr std::size_t stampSize = 8;
constexpr unsigned secondsPerDay = 24 * 60 * 60;

// "hh:mm:ss" and two blanks, tested on ten bytes at once: digits where the stamp has digits.
inline bool stampAt(const char* at) {
  const std::uint64_t eight = wordbits::load(at);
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

// The seconds of the day of a stamp that stampAt() accepted.
unsigned stampSeconds(const char* at) {
  const auto two = [at](std::size_t i) {
    return static_cast<unsigned>(at[i] - '0') * 10 + static_cast<unsigned>(at[i + 1] - '0');
  };
  return two(0) * 3600 + two(3) * 60 + two(6);
}

// "+ hh:mm:ss  " for the first line, "  hh:mm:ss  " for the others.
bool isStampedLine(std::string_view text, char lead) {
  return text.size() >= 2 + stampSize + 2 && text[0] == lead && text[1] == ' ' &&
         stampAt(text.data() + 2);
}

// The distance between two times of day, the shorter way round the clock.
unsigned secondsApart(unsigned a, unsigned b) {
  const unsigned forward = (a + secondsPerDay - b % secondsPerDay) % secondsPerDay;
  return std::min(forward, secondsPerDay - forward);
}

bool isBlanks(std::string_view text) {
  return text.find_first_not_of(" \t") == std::string_view::npos;
}

// `header` with nothing after it but blanks.
bool isHeader(std::string_view text, std::string_view header) {
  return text.size() >= header.size() && text.starts_with(header) &&
         isBlanks(text.substr(header.size()));
}

// The number of LF bytes in [at, end). Sixteen byte counters, each taking at most 255 rounds
// before they are added up: the compiler turns a round into one compare and one subtract of
// vectors.
std::uint64_t countLineEnds(const char* at, const char* end) {
  constexpr std::ptrdiff_t lanes = 16;
  std::uint64_t count = 0;
  while (end - at >= lanes) {
    unsigned char sums[lanes] = {};
    for (int round = 0; round < 255 && end - at >= lanes; ++round, at += lanes) {
      for (std::ptrdiff_t i = 0; i < lanes; ++i) {
        sums[i] = static_cast<unsigned char>(sums[i] + (at[i] == '\n' ? 1 : 0));
      }
    }
    for (const unsigned char sum : sums) count += sum;
  }
  for (; at != end; ++at) count += *at == '\n' ? 1 : 0;
  return count;
}

// The same count, and `mayBeDated` set when a line that begins in it (at `at` or after one of its
// LFs but the last, whose line begins at `end`) may hold a date, looking no further than `limit`.
// One pass: sixteen byte counters, each taking at most 64 rounds before they are added up, and
// beside them the LFs whose next line has no colon at its fifth byte (the one look of
// barredFromDate() that the compiler turns into vector compares beside the count); the last bytes
// go by barredFromDate() whole.
std::uint64_t countLineEnds(const char* at, const char* end, const char* limit, bool& mayBeDated) {
  if (at == end) return 0;
  const auto barred = [limit](const char* line) {
    return barredFromDate(line, static_cast<std::size_t>(limit - line));
  };
  mayBeDated = mayBeDated || !barred(at);
  // Once a line may be dated, the block is the dating's to read: the rest is only counted.
  if (mayBeDated) return countLineEnds(at, end);
  const char* const last = end - 1;
  std::uint64_t count = 0;
  constexpr std::ptrdiff_t lanes = 16;
  constexpr std::ptrdiff_t fifthByte = 5;  // of the line after an LF, from the LF
  // Whole rounds only, and the fifth byte after the last LF of a round within `limit`.
  std::ptrdiff_t rounds = std::min(last - at, limit - at - fifthByte) / lanes;
  while (rounds > 0) {
    const std::ptrdiff_t now = std::min<std::ptrdiff_t>(rounds, 64);
    rounds -= now;
    const char* const stop = at + now * lanes;
    unsigned char sums[lanes] = {};
    unsigned char open[lanes] = {};
    for (; at != stop; at += lanes) {
      for (std::ptrdiff_t i = 0; i < lanes; ++i) {
        const unsigned char lineEnd = at[i] == '\n' ? 1 : 0;
        sums[i] = static_cast<unsigned char>(sums[i] + lineEnd);
        open[i] = static_cast<unsigned char>(open[i] | (lineEnd & (at[i + fifthByte] != ':')));
      }
    }
    unsigned anyOpen = 0;
    for (std::ptrdiff_t i = 0; i < lanes; ++i) {
      count += sums[i];
      anyOpen |= open[i];
    }
    if (anyOpen != 0) {
      mayBeDated = true;
      return count + countLineEnds(at, end);
    }
  }
  for (; at != last; ++at) {
    if (*at == '\n') {
      ++count;
      mayBeDated = mayBeDated || !barred(at + 1);
    }
  }
  return count + (*last == '\n' ? 1 : 0);
}

// The start of the last line of [from, to), which ends with an LF, when that line is a blank or
// empty one (at most three bytes with its end: the blank line KORVEX writes before its header);
// `to` for any other.
const char* blankLastLine(const char* from, const char* to) {
  constexpr std::ptrdiff_t blankLine = 3;  // " \r\n"
  const char* const lf = to - 1;
  for (const char* p = lf; p != from && lf - p < blankLine; --p) {
    if (p[-1] == '\n') return p;
  }
  return to - from <= blankLine ? from : to;
}

// The start of the line that holds `at`, looking back no further than `floor`.
const char* lineStartOf(const char* at, const char* floor) {
  for (const char* p = at; p != floor; --p) {
    if (p[-1] == '\n') return p;
  }
  return floor;
}

// The LF that ends the line at `at`, nullptr when there is none before `end`. An entry's lines
// are short: their first bytes are searched in place, a longer line by memchr.
inline const char* findLineEnd(const char* at, const char* end) {
  constexpr std::ptrdiff_t block = blankBlock;
  const char* const near = at + std::min<std::ptrdiff_t>(end - at, 128);
  // Two blocks a round: a report's line of some 60 bytes takes two rounds and one branch each.
  for (; near - at >= 2 * block; at += 2 * block) {
    const std::uint32_t ends = lineEndBits(at) | lineEndBits(at + block) << block;
    if (ends != 0) return at + std::countr_zero(ends);
  }
  for (; near - at >= block; at += block) {
    const std::uint32_t ends = lineEndBits(at);
    if (ends != 0) return at + std::countr_zero(ends);
  }
  return static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
}

}  // namespace

bool beginsWithStamp(std::string_view text) {
  return text.size() >= stampSize + 2 && stampAt(text.data());
}

void LogReader::feed(std::string_view bytes) {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  if (carrying_ && at != end) {
    const char* lf = findLineEnd(at, end);
    if (lf == nullptr) {
      carry(at, end);
      return;
    }
    carry(at, lf);
    carrying_ = false;
    if (take(carriedText(), ++number_)) {
      handOnHeldRun();
    } else {
      carry_ += '\n';
      holdRun(carry_.data(), carry_.data() + carry_.size(), number_,
              !barredFromDate(carry_.data(), carry_.size()));
    }
    at = lf + 1;
  }
  // The lines from `mailerFrom` on that no entry took, not yet handed to the observer.
  const char* mailerFrom = at;
  std::uint64_t mailerLine = number_ + 1;
  bool mayBeDated = false;  // of the lines from `mailerFrom` on
  while (at != end) {
    if (state_ == State::mailer) {
      // Between entries only a header line matters, and both hold an "X" (KORVEX, ZyXEL), a
      // letter that mailers' lines seldom have: the lines before the next one are only counted.
      const auto* found =
          static_cast<const char*>(std::memchr(at, 'X', static_cast<std::size_t>(end - at)));
      const char* lineStart = lineStartOf(found != nullptr ? found : end, at);
      // The blank line before a header is counted apart: the fast look at the lines above
      // would take it for one that may be dated.
      const char* const blank = at == lineStart ? at : blankLastLine(at, lineStart);
      number_ += countLineEnds(at, blank, end, mayBeDated);
      number_ += countLineEnds(blank, lineStart, end, mayBeDated);
      at = lineStart;
      if (found == nullptr) break;
    }
    const char* lf = findLineEnd(at, end);
    if (lf == nullptr) break;
    std::size_t size = static_cast<std::size_t>(lf - at);
    if (size > keptLineBytes) {
      size = keptLineBytes;
    } else if (size > 0 && lf[-1] == '\r') {
      --size;
    }
    const std::string_view text(at, size);
    ++number_;
    if (state_ == State::inReport && carriesFirstStamp(text)) {
      // The most common line: within an entry there is nothing to hand on.
      fields_->take(text.substr(2 + stampSize + 2));
      mailerFrom = lf + 1;
      mailerLine = number_ + 1;
    } else if (continuesReport(text) || take(text, number_)) {
      // Inside an entry there is seldom anything to hand on.
      if (mailerFrom != at || !heldRun_.empty()) observe(mailerFrom, at, mailerLine, mayBeDated);
      mailerFrom = lf + 1;
      mailerLine = number_ + 1;
      mayBeDated = false;
    } else {
      mayBeDated = mayBeDated || !barredFromDate(at, static_cast<std::size_t>(end - at));
    }
    at = lf + 1;
  }
  holdRun(mailerFrom, at, mailerLine, mayBeDated);
  if (at != end) {
    carry_.clear();
    cut_ = false;
    carrying_ = true;
    carry(at, end);
  }
}

void LogReader::finish() {
  if (carrying_) {
    carrying_ = false;
    if (!take(carriedText(), ++number_)) {
      holdRun(carry_.data(), carry_.data() + carry_.size(), number_,
              !barredFromDate(carry_.data(), carry_.size()));
    }
  }
  handOnHeldRun();
  switch (state_) {
    case State::inReport:
      endReport(true);
      break;
    case State::afterReportHeader:
    case State::afterShortHeader:
      sink_.damaged(headerLine_);
      break;
    case State::mailer:
      break;
  }
  state_ = State::mailer;
}

// In line: it is asked once for every line of a report.
inline bool LogReader::withinEntry(const char* stamp) const {
  // Most lines carry the first line's very stamp.
  return wordbits::load(stamp) == firstStampBytes_ ||
         secondsApart(stampSeconds(stamp), firstStamp_) <= entryStampSpread;
}

bool LogReader::take(std::string_view text, std::uint64_t number) {
  switch (state_) {
    case State::mailer:
      break;
    case State::afterShortHeader:
      state_ = State::mailer;
      if (beginsWithStamp(text)) {
        LogEntry entry;
        entry.kind = EntryKind::notListening;
        entry.line = headerLine_;
        entry.stamp = std::string(text.substr(0, stampSize));
        sink_.entry(entry);
        return true;
      }
      sink_.damaged(headerLine_);
      break;
    case State::afterReportHeader:
      if (isStampedLine(text, '+')) {
        state_ = State::inReport;
        entry_.startReport(headerLine_, text.substr(2, stampSize));
        firstStamp_ = stampSeconds(text.data() + 2);
        firstStampBytes_ = wordbits::load(text.data() + 2);
        // The first line's stamp as the next lines carry it, "  hh:mm:" and ":mm:ss  ": its own
        // words with its lead "+" made a blank (the first byte is the word's lowest).
        firstLineHead_ = wordbits::load(text.data()) ^ std::uint64_t{'+' ^ ' '};
        firstLineTail_ = wordbits::load(text.data() + 4);
        fields_.emplace(entry_);
        fields_->take(text.substr(2 + stampSize + 2));
        return true;
      }
      state_ = State::mailer;
      sink_.damaged(headerLine_);
      break;
    case State::inReport:
      if (isStampedLine(text, ' ') && withinEntry(text.data() + 2)) {
        fields_->take(text.substr(2 + stampSize + 2));
        return true;
      }
      if (isBlanks(text)) {
        endReport(false);
        return true;
      }
      endReport(true);
      break;
  }
  return takeHeader(text, number);
}

inline bool LogReader::continuesReport(std::string_view text) {
  if (state_ != State::inReport || !isStampedLine(text, ' ') || !withinEntry(text.data() + 2)) {
    return false;
  }
  fields_->take(text.substr(2 + stampSize + 2));
  return true;
}

inline bool LogReader::carriesFirstStamp(std::string_view text) const {
  return text.size() >= 2 + stampSize + 2 && wordbits::load(text.data()) == firstLineHead_ &&
         wordbits::load(text.data() + 4) == firstLineTail_;
}

bool LogReader::takeHeader(std::string_view text, std::uint64_t number) {
  if (isHeader(text, reportHeaderLine)) {
    state_ = State::afterReportHeader;
  } else if (isHeader(text, shortHeaderLine)) {
    state_ = State::afterShortHeader;
  } else {
    return false;
  }
  headerLine_ = number;
  return true;
}

void LogReader::endReport(bool cut) {
  state_ = State::mailer;
  fields_.reset();
  sink_.entry(entry_);
  if (cut) sink_.damaged(entry_.line);
}

void LogReader::observe(const char* from, const char* to, std::uint64_t firstLine,
                        bool mayBeDated) {
  if (observer_ == nullptr) return;
  if (!heldRun_.empty()) {
    holdRun(from, to, firstLine, mayBeDated);
    handOnHeldRun();
  } else if (from != to) {
    observer_->lines(std::string_view(from, static_cast<std::size_t>(to - from)), firstLine,
                     mayBeDated);
  }
}

void LogReader::holdRun(const char* from, const char* to, std::uint64_t firstLine,
                        bool mayBeDated) {
  if (observer_ == nullptr || from == to) return;
  if (heldRun_.empty()) {
    heldRunLine_ = firstLine;
    heldRunMayBeDated_ = false;
  }
  heldRun_.append(from, static_cast<std::size_t>(to - from));
  heldRunMayBeDated_ = heldRunMayBeDated_ || mayBeDated;
  if (heldRun_.size() >= heldRunBytes) handOnHeldRun();
}

void LogReader::handOnHeldRun() {
  if (observer_ == nullptr || heldRun_.empty()) return;
  observer_->lines(heldRun_, heldRunLine_, heldRunMayBeDated_);
  heldRun_.clear();
}

void LogReader::carry(const char* from, const char* to) {
  std::size_t size = static_cast<std::size_t>(to - from);
  const std::size_t room = keptLineBytes - std::min(carry_.size(), keptLineBytes);
  if (size > room) {
    cut_ = true;
    size = room;
  }
  carry_.append(from, size);
}

std::string_view LogReader::carriedText() const {
  std::string_view text(carry_);
  if (!cut_ && !text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

}  // namespace korvex::stats
