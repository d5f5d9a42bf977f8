/*
 * Turns a raw byte source into decoded pieces, with the format found from the content on the first
 * read(). Text passes through as it came; compressed data goes through one decoder, which is
 * restarted for each further stream. input_ is the view of raw bytes not yet decoded, into held_
 * at first and later into the raw source's latest piece. An empty result means the end, and bad
 * data raises an error.
 */
#include "host/stats/decompressed_source.h"

#include <algorithm>
#include <utility>

#include "stats/stats_command.h"
#include "text/run_error.h"

namespace korvex::stats {

namespace {

constexpr std::size_t outputPiece = std::size_t{256} * 1024;
// Enough to tell one stream's start from other bytes.
constexpr std::size_t streamMarkBytes = 6;

using DecoderMaker = std::unique_ptr<StreamDecoder> (*)(const std::string& name);

std::unique_ptr<StreamDecoder> decoderOf(LogFormat format, const std::string& name) {
  static constexpr std::pair<LogFormat, DecoderMaker> makers[] = {
      {LogFormat::gzip, gzipDecoder},
      {LogFormat::xz, xzDecoder},
      {LogFormat::bzip2, bzip2Decoder},
      {LogFormat::zstd, zstdDecoder},
  };
  for (const auto& [known, make] : makers) {
    if (known == format) return make(name);
  }
  return nullptr;
}

}  // namespace

void failDecoding(const std::string& name, std::string_view what) {
  raiseHostError(exitUnreadable, HostReason{name, 0, std::string(what)});
}

void StreamDecoder::fail(std::string_view what) const {
  failDecoding(name_, what);
}

DecompressedSource::DecompressedSource(std::unique_ptr<ByteSource> raw, std::string name)
    : raw_(std::move(raw)), name_(std::move(name)) {}

void DecompressedSource::start() {
  started_ = true;
  while (held_.size() < formatSniffBytes) {
    const std::string_view piece = raw_->read();
    if (piece.empty()) {
      rawEnded_ = true;
      break;
    }
    // Pieces are appended whole, so held_ may grow past formatSniffBytes; nothing is lost, since
    // all of it is later returned as text or decoded.
    held_.append(piece);
  }
  const FormatFound found = formatOf(held_);
  format_ = found.format;
  switch (format_) {
    case LogFormat::text:
      return;
    case LogFormat::other:
      failDecoding(name_, std::string(found.otherName) + ", not a log");
    case LogFormat::gzip:
    case LogFormat::xz:
    case LogFormat::bzip2:
    case LogFormat::zstd:
      decoder_ = decoderOf(format_, name_);
      break;
  }
  input_ = held_;
  out_.resize(outputPiece);
}

std::string_view DecompressedSource::read() {
  if (!started_) {
    start();
    if (format_ == LogFormat::text) return held_;
  }
  // held_ went out with the first call, so text continues straight from the raw source.
  if (format_ == LogFormat::text) return rawEnded_ ? std::string_view() : raw_->read();
  while (!ended_) {
    if (betweenStreams_) {
      if (!nextStream()) {
        ended_ = true;
        break;
      }
      betweenStreams_ = false;
      decoder_->restart();
    }
    if (input_.empty() && !fillInput()) failDecoding(name_, "unexpected end of compressed data");
    const std::size_t before = input_.size();
    const StreamDecoder::Step step = decoder_->decode(input_, out_.data(), out_.size());
    // Remembered across calls: a stream's last output is returned first, and the next read() looks
    // for another stream.
    betweenStreams_ = step.streamEnded;
    if (step.written > 0) return std::string_view(out_.data(), step.written);
    // No output, no input taken and no end would repeat forever, so it counts as damage. Input
    // taken without output is normal and loops again.
    if (!step.streamEnded && input_.size() == before) {
      failDecoding(name_, "damaged compressed data");
    }
  }
  return {};
}

bool DecompressedSource::fillInput() {
  if (rawEnded_) return false;
  input_ = raw_->read();
  // The end is remembered so that later calls do not read the raw source again.
  if (input_.empty()) rawEnded_ = true;
  return !input_.empty();
}

bool DecompressedSource::nextStream() {
  if (input_.empty() && !fillInput()) return false;
  // With 00 00 00 the search finds nothing and the next piece is checked; with 00 00 42 it stops
  // at index 2 and fails.
  if (input_.front() == '\0') {
    // Padding: zero bytes up to the end of the file, and nothing else.
    do {
      const std::size_t zeros = input_.find_first_not_of('\0');
      if (zeros != std::string_view::npos) {
        failDecoding(name_,
                     "bytes after the compressed data that are neither another stream "
                     "nor zero padding");
      }
      input_ = {};
    } while (fillInput());
    return false;
  }
  // A stream's mark may run across pieces: its first bytes are gathered.
  if (input_.size() < streamMarkBytes && !rawEnded_) {
    // Copied first because fillInput() overwrites input_. With 2 bytes left and a next piece of
    // 1000, gathered holds 1002 and becomes the new input; if the raw data ends early, the short
    // rest is tested as it is.
    std::string gathered(input_);
    while (gathered.size() < streamMarkBytes && fillInput()) gathered.append(input_);
    held_ = std::move(gathered);
    input_ = held_;
  }
  if (beginsStreamOf(format_, input_)) return true;
  failDecoding(name_,
               "bytes after the compressed data that are neither another stream nor zero padding");
}

}  // namespace korvex::stats
