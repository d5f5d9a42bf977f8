// The decompression of a log, over logs compressed here by the four libraries and handed over in
// pieces of every small size, so that a stream's end, the next stream's mark and the padding fall
// on every boundary: the text comes out whole, zero padding ends it, and any other bytes after a
// stream are an error raised after the text before them.

#include "host/stats/decompressed_source.h"

#include <bzlib.h>
#include <gtest/gtest.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "text/run_error.h"

namespace korvex::stats {
namespace {

enum class Packer { gzip, xz, bzip2, zstd };

// Each branch gives the output buffer its library's worst-case size, compresses in one call and
// then trims to the real length. The result is one complete stream, so adding two results together
// makes a file of two joined streams.
std::string packed(Packer packer, std::string_view text) {
  std::string out;
  switch (packer) {
    case Packer::gzip: {
      z_stream z{};
      // 15 is zlib's largest window; adding 16 makes deflate write a gzip header and trailer
      // instead of the zlib ones.
      deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
      out.resize(deflateBound(&z, static_cast<uLong>(text.size())));
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
      z.avail_in = static_cast<uInt>(text.size());
      z.next_out = reinterpret_cast<Bytef*>(out.data());
      z.avail_out = static_cast<uInt>(out.size());
      EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
      // resize filled the spare room with zero bytes. Left in place, they would follow the stream
      // as padding and come between it and a stream joined on behind.
      out.resize(z.total_out);
      deflateEnd(&z);
      break;
    }
    case Packer::xz: {
      out.resize(lzma_stream_buffer_bound(text.size()));
      std::size_t size = 0;
      EXPECT_EQ(
          lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr,
                                  reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                                  reinterpret_cast<std::uint8_t*>(out.data()), &size, out.size()),
          LZMA_OK);
      out.resize(size);
      break;
    }
    case Packer::bzip2: {
      // bzip2 asks for room of one percent plus 600 bytes over the input: the 35 bytes of `first`
      // give 35 + 0 + 600 = 635. The variable holds the capacity going in and the compressed
      // length coming out.
      auto size = static_cast<unsigned>(text.size() + text.size() / 100 + 600);
      out.resize(size);
      EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(text.data()),
                                         static_cast<unsigned>(text.size()), 9, 0, 0),
                BZ_OK);
      out.resize(size);
      break;
    }
    case Packer::zstd:
      out.resize(ZSTD_compressBound(text.size()));
      out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
      break;
  }
  return out;
}

// Hands the file out in views of at most piece_ bytes, which decides where the boundaries between
// reads fall. The views point into bytes_, which is never changed after construction.
class PieceSource : public ByteSource {
 public:
  PieceSource(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  std::string_view read() override {
    // at_ moves by what was really handed out, so it stops exactly at the end, where substr gives
    // an empty view instead of throwing. Ten bytes in pieces of 4 come as 4, 4, 2 and then empty,
    // which means the end.
    const std::string_view out = std::string_view(bytes_).substr(at_, piece_);
    at_ += out.size();
    return out;
  }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

struct Outcome {
  std::string text;
  std::string failure;  // empty: read to the end
};

// Text read before an error is kept beside the error's words, so a test can check that everything
// good came out first. The name "f.log" is what the expected failures begin with.
Outcome readAll(const std::string& file, std::size_t piece) {
  DecompressedSource source(std::make_unique<PieceSource>(file, piece), "f.log");
  Outcome outcome;
  try {
    // An empty view ends the reading, so a source that gave one between two joined streams would
    // lose the second text here.
    for (std::string_view bytes = source.read(); !bytes.empty(); bytes = source.read()) {
      outcome.text.append(bytes);
    }
  } catch (const RunError& failure) {
    outcome.failure = failure.hostReason()->text();
  }
  return outcome;
}

const std::string first = "+ 14:00:01 Connect 14400/ARQ/V42b\r\n";
const std::string second = " \r\n  14:00:09 Session with 2:5020/1\r\n";
const std::string notAStream =
    "f.log: bytes after the compressed data that are neither another stream nor zero padding";

class Decompression : public testing::TestWithParam<Packer> {};

TEST_P(Decompression, ReadsStreamsJoinedAndZeroPaddingInPiecesOfAnySize) {
  const std::string joined = packed(GetParam(), first) + packed(GetParam(), second);
  // Pieces of 1 split every format's opening mark over several reads, and 9 is longer than the
  // longest of them, the six bytes of xz.
  for (std::size_t piece = 1; piece <= 9; ++piece) {
    const Outcome plain = readAll(joined, piece);
    EXPECT_EQ(plain.text, first + second) << "pieces of " << piece;
    EXPECT_EQ(plain.failure, "") << "pieces of " << piece;
    // 600 zeros span at least 66 reads even at 9 bytes each, and are a multiple of four, as the xz
    // format demands of padding after a stream.
    const Outcome padded = readAll(joined + std::string(600, '\0'), piece);
    EXPECT_EQ(padded.text, first + second) << "pieces of " << piece;
    EXPECT_EQ(padded.failure, "") << "pieces of " << piece;
  }
}

TEST_P(Decompression, NamesBytesAfterAStreamOnceItsTextIsRead) {
  // A foreign byte straight after the stream, one behind five zeros, which must not pass as the
  // end of the padding, and the byte that begins gzip's mark. After xz, bzip2 or zstd that last
  // one counts as foreign too.
  for (const std::string& after :
       {std::string("x"), std::string(5, '\0') + "x", std::string("\x1f")}) {
    for (std::size_t piece = 1; piece <= 9; ++piece) {
      const Outcome read = readAll(packed(GetParam(), first) + after, piece);
      EXPECT_EQ(read.text, first) << "pieces of " << piece;
      // A lone first byte of gzip's mark is a stream cut off, not bytes of another kind.
      const bool cutStream = GetParam() == Packer::gzip && after == "\x1f";
      EXPECT_EQ(read.failure, cutStream ? "f.log: unexpected end of compressed data" : notAStream)
          << "pieces of " << piece;
    }
  }
}

TEST_P(Decompression, ACutStreamKeepsWhatCameBefore) {
  const std::string whole = packed(GetParam(), first) + packed(GetParam(), second);
  // The three bytes come off the second stream, leaving the first whole. With gzip they belong to
  // the eight-byte trailer, so even a stream whose text is all there has to be reported as cut.
  const Outcome read = readAll(whole.substr(0, whole.size() - 3), 4);
  // How much of the second text comes out before the error is left open, since decoders release
  // their output at different points. What does come out must be a true beginning of the whole and
  // hold all of the first text.
  EXPECT_TRUE((first + second).starts_with(read.text));
  EXPECT_TRUE(read.text.starts_with(first));
  EXPECT_EQ(read.failure, "f.log: unexpected end of compressed data");
}

// googletest needs these names to be unique and made of letters, digits and underscores.
std::string packerName(const testing::TestParamInfo<Packer>& info) {
  switch (info.param) {
    case Packer::gzip:
      return "gzip";
    case Packer::xz:
      return "xz";
    case Packer::bzip2:
      return "bzip2";
    case Packer::zstd:
      break;
  }
  return "zstd";
}

INSTANTIATE_TEST_SUITE_P(Libraries, Decompression,
                         testing::Values(Packer::gzip, Packer::xz, Packer::bzip2, Packer::zstd),
                         packerName);

TEST(PlainText, IsHandedOnAsItIs) {
  // Nothing at all, a lone byte that could have begun a gzip mark, ordinary lines, and text ending
  // in zeros. Those zeros must be kept, because they are padding only after a compressed stream.
  for (const std::string& text : {std::string(), std::string("\x1f"), first + second,
                                  std::string(1000, 'a') + std::string(3, '\0')}) {
    // The sizes run 1, 38, 75 and so on to 297, so the longest text, 1003 bytes, takes from 1003
    // reads down to 4.
    for (std::size_t piece = 1; piece <= 300; piece += 37) {
      const Outcome read = readAll(text, piece);
      EXPECT_EQ(read.text, text);
      EXPECT_EQ(read.failure, "");
    }
  }
}

TEST(OtherFormats, AreNamedBeforeAnythingIsRead) {
  std::string tar(512, '\0');
  tar.replace(0, 8, "text.log");
  // The explicit length keeps the closing NUL of the mark, which a string built from the bare
  // literal would lose.
  tar.replace(257, 6, std::string("ustar\0", 6));
  // The mark lies at bytes 257 to 262, in the third piece of 100. The source therefore has to hold
  // back the first two pieces until it has seen the third, or the text would not be empty.
  const Outcome read = readAll(tar, 100);
  EXPECT_EQ(read.text, "");
  EXPECT_EQ(read.failure, "f.log: a tar archive, not a log");
}

}  // namespace
}  // namespace korvex::stats
