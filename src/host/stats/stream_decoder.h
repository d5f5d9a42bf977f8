#pragma once

// The decoder of one compression, through the library Debian ships for it (zlib, liblzma,
// libbz2, libzstd). A decoder reads one stream (a gzip member, an xz stream, a bzip2 stream, a
// zstd frame) and is restarted for each one after it. Damaged data is a RunError naming the
// file.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "stats/log_format.h"

namespace korvex::stats {

class StreamDecoder {
 public:
  // `name` is the file's, for the messages.
  explicit StreamDecoder(std::string name) : name_(std::move(name)) {}
  virtual ~StreamDecoder() = default;
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  struct Step {
    std::size_t written = 0;  // bytes put into the output
    bool streamEnded = false;
  };
  // Decodes from the front of `input` (which loses what was used) into `out`, up to `room`.
  virtual Step decode(std::string_view& input, char* out, std::size_t room) = 0;
  // Ready for the next stream of the same format.
  virtual void restart() = 0;

 protected:
  // Raises the RunError for this file's damaged data, in the words `what`.
  [[noreturn]] void fail(std::string_view what) const;

 private:
  std::string name_;
};

// `name` is the file's, for the messages; `format` one of the four compressions.
std::unique_ptr<StreamDecoder> gzipDecoder(const std::string& name);
std::unique_ptr<StreamDecoder> xzDecoder(const std::string& name);
std::unique_ptr<StreamDecoder> bzip2Decoder(const std::string& name);
std::unique_ptr<StreamDecoder> zstdDecoder(const std::string& name);

// Raises the RunError for damaged data of `name`, in the words `what`.
[[noreturn]] void failDecoding(const std::string& name, std::string_view what);

}  // namespace korvex::stats
