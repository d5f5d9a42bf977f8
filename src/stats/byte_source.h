#pragma once

// The bytes of one log, decompressed where it was compressed, in pieces, from start to end.

#include <optional>
#include <string_view>

#include "stats/calendar.h"

namespace korvex::stats {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next piece, valid until the next call; empty at the end. A failure raises a RunError
  // with the host's reason.
  virtual std::string_view read() = 0;
  // The local date of the file's last change; none where the input has none (a pipe).
  virtual std::optional<CalendarDate> modificationDate() const { return std::nullopt; }
};

}  // namespace korvex::stats
