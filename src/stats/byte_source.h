#pragma once

// The bytes of one log, decompressed where it was compressed, in pieces, from start to end.

#include <string_view>

namespace korvex::stats {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next piece, valid until the next call; empty at the end. A failure raises a RunError
  // with the host's reason.
  virtual std::string_view read() = 0;
};

}  // namespace korvex::stats
