#include "report/log_appender.h"

#include <algorithm>

#include "text/run_error.h"

namespace korvex {

LogAppender::LogAppender(LogFiles& files, const std::string& path, Sharing sharing) {
  if (path.empty()) raiseError(error::badFileName);
  file_ = files.open(path, sharing);
  if (!file_) {
    files.create(path);
    file_ = files.open(path, sharing);
  }
  if (!file_) raiseError(error::pathFileAccess);
}

void LogAppender::append(std::string_view entry) {
  if (entry.empty()) return;
  std::int64_t size = file_->size();
  std::int64_t windowStart =
      std::max<std::int64_t>(0, size - static_cast<std::int64_t>(markWindow));
  std::string window = size > 0
                           ? file_->read(windowStart, static_cast<std::size_t>(size - windowStart))
                           : std::string();
  std::size_t mark = window.find(endOfFileMark);
  if (mark == std::string::npos) {
    file_->append(entry);
  } else {
    file_->writeAt(windowStart + static_cast<std::int64_t>(mark), entry);
  }
}

}  // namespace korvex
