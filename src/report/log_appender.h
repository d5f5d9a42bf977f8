#pragma once

// One entry's way into the shared log: the file opened (or created) with its sharing mode, the
// entry's bytes gathered in a write buffer, and the whole buffer written when the entry is closed.
// The append position is found at that moment, so that whatever other programs appended while
// the entry was being written is kept: the entry goes at the end of the file, or over a DOS
// end-of-file mark (1Ah) found in the last 128 bytes.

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
  // An entry cut short by an error still reaches the file, as at every end of a run.
  ~LogAppender();
  LogAppender(const LogAppender&) = delete;
  LogAppender& operator=(const LogAppender&) = delete;

  void write(std::string_view bytes) { buffer_.append(bytes); }
  void writeLine(std::string_view bytes);
  // Writes the buffer and closes the file; raises 61 when the disk takes less.
  void close();

 private:
  void flush();

  std::unique_ptr<LogFile> file_;
  std::string buffer_;
};

}  // namespace korvex
