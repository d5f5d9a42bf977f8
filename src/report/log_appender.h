#pragma once

// One entry's way into the shared log: the file opened (or created) with its sharing mode, then
// the whole entry written at the append point, then the file closed. The append point is found
// under the entry lock, right before the entry is written, so whatever other programs appended
// meanwhile is kept: the entry goes over an end-of-file mark that ends the file, or else at the
// end.

#include <memory>
#include <string>
#include <string_view>

#include "report/log_files.h"

namespace korvex {

class LogAppender {
 public:
  // Opens the log, creating it when it does not exist. Raises the file's error numbers; 52 for
  // an empty path.
  LogAppender(LogFiles& files, const std::string& path, Sharing sharing);

  // Writes the entry whole at the append point, or raises (61 when the disk takes less) and
  // leaves the log as it was.
  void append(std::string_view entry);
  // Closes the file and lets its locks go.
  void close() { file_.reset(); }

 private:
  std::unique_ptr<LogFile> file_;
};

}  // namespace korvex
