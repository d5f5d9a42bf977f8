#pragma once

// One entry's way into the shared log: the file opened (or created) with its sharing mode, then
// the whole entry written at the append point, then the file closed. The append point is found
// when the entry is written, so whatever other programs appended meanwhile is kept: the entry
// goes at the end of the file, or over a DOS end-of-file mark (1Ah) in the last 128 bytes.

#include <memory>
#include <string>
#include <string_view>

#include "report/log_files.h"

namespace korvex {

class LogAppender {
 public:
  static constexpr std::size_t markWindow = 128;
  static constexpr char endOfFileMark = 0x1A;

  // Opens the log, creating it when it does not exist. Raises the file's error numbers; 52 for
  // an empty path.
  LogAppender(LogFiles& files, const std::string& path, Sharing sharing);

  // Writes the entry at the append point; raises 61 when the disk takes less.
  void append(std::string_view entry);
  // Closes the file and lets its lock go.
  void close() { file_.reset(); }

 private:
  std::unique_ptr<LogFile> file_;
};

}  // namespace korvex
