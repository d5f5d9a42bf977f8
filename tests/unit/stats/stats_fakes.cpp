#include "unit/stats/stats_fakes.h"

#include <algorithm>
#include <cerrno>

namespace korvex::stats::fakes {

namespace {

// The log's bytes from `begin` up to `end`, in pieces; a failure at the same place of the log
// whatever part meets it.
class PieceSource : public ByteSource {
 public:
  PieceSource(std::string name, std::shared_ptr<const FakeLog> log, std::size_t pieceSize,
              std::shared_ptr<std::atomic<int>> partsOpened, std::size_t begin = 0,
              std::optional<std::size_t> end = std::nullopt)
      : name_(std::move(name)),
        log_(std::move(log)),
        pieceSize_(pieceSize),
        partsOpened_(std::move(partsOpened)),
        at_(std::min(begin, log_->bytes.size())),
        end_(std::min(end.value_or(log_->bytes.size()), log_->bytes.size())) {}

  std::string_view read() override {
    if (at_ >= end_) return {};
    if (log_->failAfter && at_ >= *log_->failAfter) {
      raiseHostError(exitUnreadable, HostReason{name_, 0, "unexpected end of compressed data"});
    }
    std::size_t count = std::min(pieceSize_, end_ - at_);
    if (log_->failAfter) count = std::min(count, *log_->failAfter - at_);
    const std::string_view piece = std::string_view(log_->bytes).substr(at_, count);
    at_ += count;
    return piece;
  }

  std::optional<std::uint64_t> partsSize() override {
    if (!log_->plain) return std::nullopt;
    return log_->bytes.size();
  }

  std::unique_ptr<ByteSource> part(std::uint64_t begin, std::optional<std::uint64_t> end) override {
    ++*partsOpened_;
    return std::make_unique<PieceSource>(name_, log_, pieceSize_, partsOpened_, begin, end);
  }

 private:
  std::string name_;
  std::shared_ptr<const FakeLog> log_;
  std::size_t pieceSize_;
  std::shared_ptr<std::atomic<int>> partsOpened_;
  std::size_t at_;
  std::size_t end_;
};

}  // namespace

std::unique_ptr<ByteSource> FakeLogInputs::open(const std::string& name) {
  const auto found = logs.find(name);
  if (found == logs.end()) raiseHostError(exitUnreadable, HostReason{name, ENOENT, {}});
  if (found->second.openError != 0) {
    raiseHostError(exitUnreadable, HostReason{name, found->second.openError, {}});
  }
  return std::make_unique<PieceSource>(name, std::make_shared<const FakeLog>(found->second),
                                       pieceSize, partsOpened);
}

void FakeOutput::write(std::string_view bytes) {
  if (failure_) return;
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
  if (writeError != 0) raiseHostError(exitUnreadable, HostReason{path, writeError, {}});
  files[path] = std::string(bytes);
}

}  // namespace korvex::stats::fakes
