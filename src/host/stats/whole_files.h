#pragma once

// Writes a file whole or not at all: the bytes go to a new file beside it, reach the disk
// (fsync), and only then take the file's name (rename). A reader never sees half a file, and a
// failure leaves the old file, or none, as it was. What may be replaced is checked first, by
// the name itself (lstat: a symbolic link, a device or a FIFO is never opened or replaced).

#include "stats/stats_run.h"

namespace korvex::stats {

class PosixWholeFiles : public WholeFiles {
 public:
  void checkReplaceable(const std::string& path, const std::vector<std::string>& inputs,
                        std::string_view marker) override;
  void writeWhole(const std::string& path, std::string_view bytes) override;
};

}  // namespace korvex::stats
