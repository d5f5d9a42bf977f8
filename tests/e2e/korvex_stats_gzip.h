/*
 * Turns a text into one complete gzip stream in memory, in a single deflate call, and throws if
 * zlib refuses.
 */
#pragma once

// gzip streams made in the test, through zlib as gzip(1) makes them.

#include <zlib.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace korvex::e2e {

inline std::string gzipBytes(std::string_view text) {
  z_stream stream{};
  // 15 is the largest window; adding 16 makes zlib write a gzip header and trailer.
  if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  // deflateBound allows for the whole stream, so one Z_FINISH call suffices; the unused tail is
  // cut off below.
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(out.size() - stream.avail_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

}  // namespace korvex::e2e
