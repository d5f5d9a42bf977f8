/*
 * Serves the log reader's tests from memory. Opening a name looks it up in the map of logs and
 * yields a source that hands out the bytes piece by piece; output and whole files are collected in
 * public members for the test to inspect. Errors set beforehand by the test are raised as host
 * errors, except that the output records its failure for the caller to query.
 */
#include "unit/stats/stats_fakes.h"

#include <algorithm>
#include <cerrno>

namespace korvex::stats::fakes {

namespace {

// The log's bytes in pieces, failing where the log says.
class PieceSource : public ByteSource {
 public:
  PieceSource(std::string name, FakeLog log, std::size_t pieceSize)
      : name_(std::move(name)), log_(std::move(log)), pieceSize_(pieceSize) {}

  std::string_view read() override {
    // The end is tested before the failure, so a `failAfter` at or beyond the log's size never
    // fires.
    if (at_ >= log_.bytes.size()) return {};
    if (log_.failAfter && at_ >= *log_.failAfter) {
      raiseHostError(exitUnreadable, HostReason{name_, 0, "unexpected end of compressed data"});
    }
    std::size_t count = std::min(pieceSize_, log_.bytes.size() - at_);
    // Cuts the piece at the failure point: with pieces of 7 and `failAfter` 10, reads give 7
    // bytes, then 3, then the error.
    if (log_.failAfter) count = std::min(count, *log_.failAfter - at_);
    const std::string_view piece = std::string_view(log_.bytes).substr(at_, count);
    at_ += count;
    return piece;
  }

  std::optional<CalendarDate> modificationDate() const override { return log_.modified; }

 private:
  std::string name_;
  FakeLog log_;
  std::size_t pieceSize_;
  std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> FakeLogInputs::open(const std::string& name) {
  const auto found = logs.find(name);
  if (found == logs.end()) raiseHostError(exitUnreadable, HostReason{name, ENOENT, {}});
  if (found->second.openError != 0) {
    raiseHostError(exitUnreadable, HostReason{name, found->second.openError, {}});
  }
  // The source gets its own copy of the log, so its views do not depend on the map.
  return std::make_unique<PieceSource>(name, found->second, pieceSize);
}

void FakeOutput::write(std::string_view bytes) {
  // The first failure stays, and later writes are dropped even if they would fit.
  if (failure_) return;
  // A write that exceeds the room is refused whole; no part of it is kept.
  if (room && text.size() + bytes.size() > *room) {
    failure_ = HostReason{"standard output", ENOSPC, {}};
    return;
  }
  text.append(bytes);
}

void FakeWholeFiles::checkReplaceable(const std::string& path, const std::vector<std::string>&,
                                      std::string_view) {
  ++checks;
  const auto refusal = refused.find(path);
  if (refusal != refused.end()) {
    raiseHostError(exitBadUsage, HostReason{path, 0, refusal->second});
  }
}

void FakeWholeFiles::writeWhole(const std::string& path, std::string_view bytes) {
  // On an error the earlier content under this path stays as it was.
  if (writeError != 0) raiseHostError(exitUnreadable, HostReason{path, writeError, {}});
  files[path] = std::string(bytes);
}

}  // namespace korvex::stats::fakes
