/*
 * Decodes one bzip2 stream at a time through libbz2, which keeps its place in stream_ between
 * calls. Each decode() takes what it can from the front of the input and leaves the rest to the
 * caller. Once a stream has ended, restart() must come before the next decode().
 */
#include <bzlib.h>

#include <algorithm>
#include <climits>

#include "host/stats/stream_decoder.h"

namespace korvex::stats {

namespace {

class Bzip2Decoder : public StreamDecoder {
 public:
  explicit Bzip2Decoder(std::string name) : StreamDecoder(std::move(name)) { start(); }
  ~Bzip2Decoder() override { BZ2_bzDecompressEnd(&stream_); }

  Step decode(std::string_view& input, char* out, std::size_t room) override {
    // The data is only read; libbz2's interface wants it unqualified.
    stream_.next_in = const_cast<char*>(input.data());
    // libbz2 counts in unsigned int, so a larger piece is clamped and its remainder stays in
    // `input` for the next call.
    stream_.avail_in = static_cast<unsigned>(std::min<std::size_t>(input.size(), UINT_MAX));
    stream_.next_out = out;
    stream_.avail_out = static_cast<unsigned>(std::min<std::size_t>(room, UINT_MAX));
    const unsigned inBefore = stream_.avail_in;
    const unsigned outBefore = stream_.avail_out;
    const int result = BZ2_bzDecompress(&stream_);
    input.remove_prefix(inBefore - stream_.avail_in);
    const Step step{outBefore - stream_.avail_out, result == BZ_STREAM_END};
    if (result == BZ_OK || result == BZ_STREAM_END) return step;
    if (result == BZ_MEM_ERROR) fail("out of memory while decompressing");
    fail("damaged compressed data");
  }

  void restart() override {
    BZ2_bzDecompressEnd(&stream_);
    // Zeroing selects the library's default allocator and leaves no state behind, so if start()
    // fails the destructor's end call does nothing.
    stream_ = bz_stream{};
    start();
  }

 private:
  void start() {
    if (BZ2_bzDecompressInit(&stream_, 0, 0) != BZ_OK) {
      fail("cannot start decompression");
    }
  }

  bz_stream stream_{};
};

}  // namespace

std::unique_ptr<StreamDecoder> bzip2Decoder(const std::string& name) {
  return std::make_unique<Bzip2Decoder>(name);
}

}  // namespace korvex::stats
