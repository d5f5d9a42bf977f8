#pragma once

// Cuts a stream of bytes, arriving in pieces of any size, into lines. A line ends at LF; a CR
// right before the LF belongs to the line end, so CR LF and LF logs read alike. A last line
// without an end is a line too. Memory stays bounded: of a line longer than `keptBytes` only the
// first `keptBytes` are passed on (KORVEX never writes such a line; the rest cannot matter).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace korvex::stats {

class LineSink {
 public:
  virtual ~LineSink() = default;
  // `text` is the line without its end; `number` counts from 1.
  virtual void line(std::string_view text, std::uint64_t number) = 0;
};

class LineSplitter {
 public:
  static constexpr std::size_t keptBytes = 65536;

  explicit LineSplitter(LineSink& sink) : sink_(sink) {}

  void feed(std::string_view bytes);
  // Passes on a last line without an end.
  void finish();

 private:
  void keep(std::string_view piece);
  void endLine(std::string_view text);

  LineSink& sink_;
  std::string carry_;  // the start of a line that began in an earlier piece
  bool carrying_ = false;
  bool cut_ = false;  // the carried line was longer than keptBytes
  std::uint64_t number_ = 0;
};

}  // namespace korvex::stats
