/*
 * Inflates gzip data handed over in pieces into one 256 KiB buffer, passing from member to member
 * within a call. The caller gives a piece, takes until nothing comes, gives the next, and calls
 * endOfInput after the last. The z_stream remembers the place in the piece between takes, and
 * betweenMembers_ remembers that a member has just ended.
 */
#include "host/stats/gzip_inflater.h"

#include <limits>

#include "stats/stats_command.h"
#include "text/run_error.h"

namespace korvex::stats {

namespace {

constexpr std::size_t pieceSize = 256 * 1024;
constexpr int gzipOnly = 15 + 16;  // window bits: the largest window, gzip wrapper only

}  // namespace

GzipInflater::GzipInflater(std::string name) : name_(std::move(name)), out_(pieceSize) {
  if (inflateInit2(&stream_, gzipOnly) != Z_OK) fail("cannot start decompression");
}

GzipInflater::~GzipInflater() {
  inflateEnd(&stream_);
}

void GzipInflater::fail(std::string_view what) const {
  raiseHostError(exitUnreadable, HostReason{name_, 0, std::string(what)});
}

void GzipInflater::give(std::string_view input) {
  static_assert(pieceSize <= std::numeric_limits<uInt>::max());
  // The data is only read; zlib's interface wants it unqualified.
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream_.avail_in = static_cast<uInt>(input.size());
}

std::string_view GzipInflater::take() {
  stream_.next_out = reinterpret_cast<Bytef*>(out_.data());
  stream_.avail_out = static_cast<uInt>(out_.size());
  while (stream_.avail_in > 0 && stream_.avail_out > 0) {
    // The reset waits until more input is there, so data that stops right after a member leaves
    // the flag set and endOfInput accepts it.
    if (betweenMembers_) {
      if (inflateReset(&stream_) != Z_OK) fail("cannot restart decompression");
      betweenMembers_ = false;
    }
    const int result = inflate(&stream_, Z_NO_FLUSH);
    if (result == Z_STREAM_END) {
      betweenMembers_ = true;
    } else if (result == Z_DATA_ERROR) {
      fail(stream_.msg != nullptr ? std::string("damaged compressed data (") + stream_.msg + ")"
                                  : std::string("damaged compressed data"));
    } else if (result == Z_MEM_ERROR) {
      fail("out of memory while decompressing");
    } else if (result == Z_BUF_ERROR) {
      break;  // no progress possible with what is there
    } else if (result != Z_OK) {
      fail("damaged compressed data");
    }
  }
  // The view points into out_, which the next take overwrites.
  return std::string_view(out_.data(), out_.size() - stream_.avail_out);
}

void GzipInflater::endOfInput() {
  // The flag starts false, so input without any bytes raises here too.
  if (!betweenMembers_) fail("unexpected end of compressed data");
}

}  // namespace korvex::stats
