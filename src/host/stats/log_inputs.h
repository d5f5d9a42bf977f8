#pragma once

// The logs korvex-stats reads: files and standard input, each read from start to end in large
// pieces, decompressed where its first bytes show a compression (whatever its name).

#include <memory>
#include <string>

#include "stats/stats_run.h"

namespace korvex::stats {

class PosixLogInputs : public LogInputs {
 public:
  std::unique_ptr<ByteSource> open(const std::string& name) override;
};

}  // namespace korvex::stats
