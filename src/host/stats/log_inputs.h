#pragma once

// The logs korvex-stats reads: files and standard input, each read in large pieces, and inflated
// through zlib where its first bytes are the gzip magic (1Fh 8Bh), whatever its name.

#include <memory>
#include <string>

#include "stats/stats_run.h"

namespace korvex::stats {

class PosixLogInputs : public LogInputs {
 public:
  std::unique_ptr<ByteSource> open(const std::string& name) override;
};

}  // namespace korvex::stats
