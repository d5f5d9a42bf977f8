/*
 * Decodes zstd frames through one ZSTD_DCtx, which keeps its state from call to call. Each decode
 * wraps the caller's spans in zstd's buffers, whose positions then tell how much was used and
 * written.
 */
#include <zstd.h>

#include "host/stats/stream_decoder.h"

namespace korvex::stats {

namespace {

class ZstdDecoder : public StreamDecoder {
 public:
  explicit ZstdDecoder(std::string name)
      : StreamDecoder(std::move(name)), context_(ZSTD_createDCtx()) {
    // The destructor does not run after a raise here, and there is no context to free.
    if (context_ == nullptr) fail("cannot start decompression");
  }
  ~ZstdDecoder() override { ZSTD_freeDCtx(context_); }

  Step decode(std::string_view& input, char* out, std::size_t room) override {
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    ZSTD_outBuffer output{out, room, 0};
    const std::size_t result = ZSTD_decompressStream(context_, &output, &in);
    if (ZSTD_isError(result)) {
      fail(std::string("damaged compressed data (") + ZSTD_getErrorName(result) + ")");
    }
    input.remove_prefix(in.pos);
    // 0: a frame (or a skippable frame) is decoded and all of it given out.
    return Step{output.pos, result == 0};
  }

  // Resetting only the session keeps the context and its parameters for the next frame.
  void restart() override { ZSTD_DCtx_reset(context_, ZSTD_reset_session_only); }

 private:
  ZSTD_DCtx* context_;
};

}  // namespace

std::unique_ptr<StreamDecoder> zstdDecoder(const std::string& name) {
  return std::make_unique<ZstdDecoder>(name);
}

}  // namespace korvex::stats
