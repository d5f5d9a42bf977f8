/*
 * Decodes one gzip member at a time with zlib's inflate, behind the StreamDecoder interface. Each
 * decode points the same z_stream at the caller's input and output, runs inflate once and works
 * out from the counters what was used and written. The window and checksum state stay in the
 * stream between calls, so a member may be cut anywhere. After a step reports the end, restart has
 * to come before the next member.
 */
#include <zlib.h>

#include <algorithm>
#include <climits>

#include "host/stats/stream_decoder.h"

namespace korvex::stats {

namespace {

constexpr int gzipOnly = 15 + 16;  // window bits: the largest window, gzip wrapper only

class GzipDecoder : public StreamDecoder {
 public:
  explicit GzipDecoder(std::string name) : StreamDecoder(std::move(name)) {
    if (inflateInit2(&stream_, gzipOnly) != Z_OK) fail("cannot start decompression");
  }
  ~GzipDecoder() override { inflateEnd(&stream_); }

  Step decode(std::string_view& input, char* out, std::size_t room) override {
    // The data is only read; zlib's interface wants it unqualified.
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    // zlib counts in uInt, so a longer span is cut to UINT_MAX and the rest stays in `input` for a
    // later call.
    stream_.avail_in = static_cast<uInt>(std::min<std::size_t>(input.size(), UINT_MAX));
    stream_.next_out = reinterpret_cast<Bytef*>(out);
    stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(room, UINT_MAX));
    const uInt inBefore = stream_.avail_in;
    const uInt outBefore = stream_.avail_out;
    const int result = inflate(&stream_, Z_NO_FLUSH);
    input.remove_prefix(inBefore - stream_.avail_in);
    const Step step{outBefore - stream_.avail_out, result == Z_STREAM_END};
    // Z_BUF_ERROR means only that no progress was possible with this input and room, so it is
    // returned as a step and not raised as damage.
    if (result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR) return step;
    if (result == Z_MEM_ERROR) fail("out of memory while decompressing");
    fail(stream_.msg != nullptr ? std::string("damaged compressed data (") + stream_.msg + ")"
                                : std::string("damaged compressed data"));
  }

  void restart() override {
    if (inflateReset(&stream_) != Z_OK) fail("cannot restart decompression");
  }

 private:
  z_stream stream_{};
};

}  // namespace

std::unique_ptr<StreamDecoder> gzipDecoder(const std::string& name) {
  return std::make_unique<GzipDecoder>(name);
}

}  // namespace korvex::stats
