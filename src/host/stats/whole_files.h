#pragma once

// Writes a file whole or not at all: the bytes go to a new file beside it, reach the disk
// (fsync), and only then take the file's name (rename). A reader never sees half a file, and a
// failure leaves the old file, or none, as it was.

#include "stats/stats_run.h"

namespace korvex::stats {

class PosixWholeFiles : public WholeFiles {
 public:
  void writeWhole(const std::string& path, std::string_view bytes) override;
};

}  // namespace korvex::stats
