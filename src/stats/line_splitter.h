#pragma once

// Cuts a stream of bytes, arriving in pieces of any size, into lines. A line ends at LF; a CR
// right before the LF belongs to the line end, so CR LF and LF logs read alike. A last line
// without an end is a line too. Memory stays bounded: of a line longer than `keptBytes` only the
// first `keptBytes` are passed on (KORVEX never writes such a line; the rest cannot matter).
// `Sink` has `void line(std::string_view text, std::uint64_t number)`, `number` counted from 1,
// and `int onlyLinesWith() const`: a byte that every line it wants now holds, or `everyLine`.
// Lines without that byte are then only counted, which is most of a mailer's log. The sink is
// called directly, since a log has many short lines.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "stats/line_ends.h"

namespace korvex::stats {

inline constexpr std::size_t keptLineBytes = 65536;
inline constexpr int everyLine = -1;

template <typename Sink>
class LineSplitter {
 public:
  static constexpr std::size_t keptBytes = keptLineBytes;

  explicit LineSplitter(Sink& sink) : sink_(sink) {}

  void feed(std::string_view bytes) {
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    if (carrying_ && at != end) {
      const char* lf = find(at, end);
      if (lf == nullptr) {
        keep(at, end);
        return;
      }
      keep(at, lf);
      carrying_ = false;
      std::string_view text(carry_);
      if (!cut_ && !text.empty() && text.back() == '\r') text.remove_suffix(1);
      sink_.line(text, ++number_);
      at = lf + 1;
    }
    while (at != end) {
      if (const int marker = sink_.onlyLinesWith(); marker != everyLine) {
        at = skipLinesWithout(static_cast<char>(marker), at, end);
        if (at == end) return;
      }
      const char* lf = find(at, end);
      if (lf == nullptr) {
        carry_.clear();
        cut_ = false;
        carrying_ = true;
        keep(at, end);
        return;
      }
      std::size_t size = static_cast<std::size_t>(lf - at);
      if (size > keptBytes) {
        size = keptBytes;
      } else if (size > 0 && lf[-1] == '\r') {
        --size;
      }
      sink_.line(std::string_view(at, size), ++number_);
      at = lf + 1;
    }
  }

  std::uint64_t lineCount() const { return number_; }

  // Passes on a last line without an end (a CR at its end taken as the start of a line end that
  // was cut off).
  void finish() {
    if (!carrying_) return;
    carrying_ = false;
    std::string_view text(carry_);
    if (!cut_ && !text.empty() && text.back() == '\r') text.remove_suffix(1);
    sink_.line(text, ++number_);
  }

 private:
  // Counts the lines from `at` (a line's start) that do not hold `marker`, up to the line that
  // does, and gives that line's start; a last piece without an end is carried (none after a
  // last LF: lineCount() then counts exactly the line ends).
  const char* skipLinesWithout(char marker, const char* at, const char* end) {
    const auto* found =
        static_cast<const char*>(std::memchr(at, marker, static_cast<std::size_t>(end - at)));
    const char* stop = found != nullptr ? found : end;
    const char* lineStart = at;
    for (const char* p = stop; p != at; --p) {
      if (p[-1] == '\n') {
        lineStart = p;
        break;
      }
    }
    number_ += countLineEnds(at, lineStart);
    if (found != nullptr || lineStart == end) return found != nullptr ? lineStart : end;
    carry_.clear();
    cut_ = false;
    carrying_ = true;
    keep(lineStart, end);
    return end;
  }

  static const char* find(const char* at, const char* end) {
    return static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
  }

  void keep(const char* from, const char* to) {
    std::size_t size = static_cast<std::size_t>(to - from);
    const std::size_t room = keptBytes - carry_.size();
    if (size > room) {
      cut_ = true;
      size = room;
    }
    carry_.append(from, size);
  }

  Sink& sink_;
  std::string carry_;  // the start of a line that began in an earlier piece
  bool carrying_ = false;
  bool cut_ = false;  // the carried line was longer than keptBytes
  std::uint64_t number_ = 0;
};

}  // namespace korvex::stats
