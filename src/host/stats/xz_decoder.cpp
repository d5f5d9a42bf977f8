#include <lzma.h>

#include <cstdint>

#include "host/stats/stream_decoder.h"

namespace korvex::stats {

namespace {

// Far more than any preset of xz(1) needs (xz -9: 65 MiB), so that a damaged or hostile header
// cannot make the reader take gigabytes.
constexpr std::uint64_t memoryLimit = std::uint64_t{256} << 20;

class XzDecoder : public StreamDecoder {
 public:
  explicit XzDecoder(std::string name) : StreamDecoder(std::move(name)) { start(); }
  ~XzDecoder() override { lzma_end(&stream_); }

  Step decode(std::string_view& input, char* out, std::size_t room) override {
    stream_.next_in = reinterpret_cast<const std::uint8_t*>(input.data());
    stream_.avail_in = input.size();
    stream_.next_out = reinterpret_cast<std::uint8_t*>(out);
    stream_.avail_out = room;
    const lzma_ret result = lzma_code(&stream_, LZMA_RUN);
    input.remove_prefix(input.size() - stream_.avail_in);
    const Step step{room - stream_.avail_out, result == LZMA_STREAM_END};
    switch (result) {
      case LZMA_OK:
      case LZMA_STREAM_END:
      case LZMA_BUF_ERROR:
        return step;
      case LZMA_MEM_ERROR:
        fail("out of memory while decompressing");
      case LZMA_MEMLIMIT_ERROR:
        fail("compressed with a dictionary larger than 256 MiB");
      case LZMA_OPTIONS_ERROR:
        fail("compressed with options that cannot be read");
      default:
        fail("damaged compressed data");
    }
  }

  void restart() override {
    lzma_end(&stream_);
    stream_ = LZMA_STREAM_INIT;
    start();
  }

 private:
  // One stream at a time: what follows a stream is looked at by the caller.
  void start() {
    if (lzma_stream_decoder(&stream_, memoryLimit, 0) != LZMA_OK) {
      fail("cannot start decompression");
    }
  }

  lzma_stream stream_ = LZMA_STREAM_INIT;
};

}  // namespace

std::unique_ptr<StreamDecoder> xzDecoder(const std::string& name) {
  return std::make_unique<XzDecoder>(name);
}

}  // namespace korvex::stats
