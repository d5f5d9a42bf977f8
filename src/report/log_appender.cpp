#include "report/log_appender.h"

#include <algorithm>

#include "report/end_of_file_mark.h"
#include "text/diagnostics.h"
#include "text/run_error.h"

namespace korvex {

LogAppender::LogAppender(LogFiles& files, const std::string& path, Sharing sharing) {
  if (path.empty())
    raiseHostError(error::badFileName, HostReason{"", 0, std::string(diagnostic::noLogNamed)});
  file_ = files.open(path, sharing);
  if (!file_) {
    files.create(path);
    file_ = files.open(path, sharing);
  }
  if (!file_) {
    raiseHostError(error::pathFileAccess,
                   HostReason{path, 0, std::string(diagnostic::logRemovedMeanwhile)});
  }
}

namespace {

// How often the append point is looked for again where a writer without a lock keeps appending
// to a log that ends in a mark; after that the entry goes at the end, over nothing.
constexpr int kMarkTries = 64;

}  // namespace

void LogAppender::append(std::string_view entry) {
  if (entry.empty()) return;
  file_->lockForEntry();
  // Every 1Ah of a file that only grows is text: there is nothing to write over.
  for (int tries = 0; tries < kMarkTries && !file_->appendOnly(); ++tries) {
    std::int64_t size = file_->size();
    std::int64_t tailStart =
        std::max<std::int64_t>(0, size - static_cast<std::int64_t>(markWindow));
    std::string tail = size > 0 ? file_->read(tailStart, static_cast<std::size_t>(size - tailStart))
                                : std::string();
    std::size_t mark = markInTail(tail);
    if (mark == std::string::npos) break;
    if (file_->writeOverEnd(tailStart + static_cast<std::int64_t>(mark), size, entry)) return;
  }
  file_->append(entry);
}

}  // namespace korvex
