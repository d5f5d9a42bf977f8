#pragma once

// The bytes of one log, decompressed where it was compressed, in pieces.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace korvex::stats {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next piece; empty at the end. A failure raises a RunError with the host's reason.
  virtual std::string_view read() = 0;
  // For a log that can be read in parts at once (a plain file, neither compressed nor a
  // stream): its size now. Asked before the first read().
  virtual std::optional<std::uint64_t> partsSize() { return std::nullopt; }
  // A reader of the bytes from `begin` up to `end` (nothing: to the log's end, however far it
  // has grown), for use on any thread beside this source and its other parts. Only where
  // partsSize() gave a size.
  virtual std::unique_ptr<ByteSource> part(std::uint64_t /*begin*/,
                                           std::optional<std::uint64_t> /*end*/) {
    return nullptr;
  }
};

}  // namespace korvex::stats
