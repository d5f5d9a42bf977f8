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

LogAppender::~LogAppender() {
  if (!file_) return;
  // Like DOS closing the files of an ended program: what cannot be written now is lost quietly.
  try {
    flush();
  } catch (const RunError&) {
  }
}

void LogAppender::writeLine(std::string_view bytes) {
  buffer_.append(bytes);
  buffer_.append("\r\n");
}

void LogAppender::close() {
  flush();
  file_.reset();
}

void LogAppender::flush() {
  if (buffer_.empty()) return;
  std::string bytes = std::move(buffer_);
  buffer_.clear();
  std::int64_t size = file_->size();
  std::int64_t windowStart =
      std::max<std::int64_t>(0, size - static_cast<std::int64_t>(markWindow));
  std::string window = size > 0
                           ? file_->read(windowStart, static_cast<std::size_t>(size - windowStart))
                           : std::string();
  std::size_t mark = window.find(endOfFileMark);
  if (mark == std::string::npos) {
    file_->append(bytes);
  } else {
    file_->writeAt(windowStart + static_cast<std::int64_t>(mark), bytes);
  }
}

}  // namespace korvex
