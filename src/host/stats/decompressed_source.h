#pragma once

// A log's bytes as text, whatever compression its first bytes show (gzip, xz, bzip2, zstd,
// whatever its name), streams one after another as `cat a.gz b.gz` joins them. Zero bytes after
// the last stream (padding, as tape and some rotation tools leave) end the input. A file of
// another format, damaged data and bytes after a stream that are neither another stream nor zero
// padding are a RunError naming the file, raised where they are met, so that the text before
// them has been read.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/stats/stream_decoder.h"
#include "stats/byte_source.h"
#include "stats/log_format.h"

namespace korvex::stats {

class DecompressedSource : public ByteSource {
 public:
  // `raw` gives the file's bytes as stored; `name` is the file's, for the messages.
  DecompressedSource(std::unique_ptr<ByteSource> raw, std::string name);

  std::string_view read() override;
  std::optional<CalendarDate> modificationDate() const override { return raw_->modificationDate(); }

 private:
  void start();
  // Where a stream ended: true when another stream begins.
  bool nextStream();
  // Fills `input_` when it is empty; false at the end of the file.
  bool fillInput();

  std::unique_ptr<ByteSource> raw_;
  std::string name_;
  bool started_ = false;
  LogFormat format_ = LogFormat::text;
  std::string held_;        // bytes read ahead to look at them
  std::string_view input_;  // raw bytes not yet used
  bool rawEnded_ = false;
  std::unique_ptr<StreamDecoder> decoder_;
  bool betweenStreams_ = false;
  bool ended_ = false;
  std::vector<char> out_;
};

}  // namespace korvex::stats
