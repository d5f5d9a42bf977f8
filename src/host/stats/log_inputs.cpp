#include "host/stats/log_inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <vector>

#include "host/stats/gzip_inflater.h"
#include "host/unique_fd.h"

namespace korvex::stats {

namespace {

constexpr std::size_t pieceSize = 64 * 1024;

[[noreturn]] void raiseReadError(const std::string& name, int systemError) {
  raiseHostError(exitUnreadable, HostReason{name, systemError, {}});
}

// The raw bytes of a descriptor.
class DescriptorReader {
 public:
  DescriptorReader(UniqueFd fd, int raw, std::string name)
      : owned_(std::move(fd)), fd_(raw), name_(std::move(name)), buffer_(pieceSize) {}

  // Up to one piece; empty at the end of the file.
  std::string_view read() {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
      if (got >= 0) return std::string_view(buffer_.data(), static_cast<std::size_t>(got));
      if (errno != EINTR) raiseReadError(name_, errno);
    }
  }
  const std::string& name() const { return name_; }
  int fd() const { return fd_; }

 private:
  UniqueFd owned_;  // none for standard input, which stays open
  int fd_;
  std::string name_;
  std::vector<char> buffer_;
};

// Bytes `begin` up to `end` of a plain file, read with pread() so that parts of one file can be
// read at once on their descriptor.
class FilePart : public ByteSource {
 public:
  FilePart(int fd, const std::string& name, std::uint64_t begin, std::optional<std::uint64_t> end)
      : fd_(fd), name_(name), at_(begin), end_(end), buffer_(pieceSize) {}

  std::string_view read() override {
    std::size_t want = buffer_.size();
    if (end_) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *end_ - at_));
    for (;;) {
      if (want == 0) return {};
      const ssize_t got = ::pread(fd_, buffer_.data(), want, static_cast<off_t>(at_));
      if (got >= 0) {
        at_ += static_cast<std::uint64_t>(got);
        return std::string_view(buffer_.data(), static_cast<std::size_t>(got));
      }
      if (errno != EINTR) raiseReadError(name_, errno);
    }
  }

 private:
  int fd_;
  std::string name_;
  std::uint64_t at_;
  std::optional<std::uint64_t> end_;
  std::vector<char> buffer_;
};

class LogSource : public ByteSource {
 public:
  LogSource(DescriptorReader reader, std::optional<std::uint64_t> plainSize)
      : reader_(std::move(reader)), plainSize_(plainSize) {}

  std::optional<std::uint64_t> partsSize() override {
    if (!plainSize_ || started_) return std::nullopt;
    // A compressed file is read from its start, through the inflater.
    std::array<unsigned char, 2> magic{};
    if (::pread(reader_.fd(), magic.data(), magic.size(), 0) == 2 && magic[0] == 0x1F &&
        magic[1] == 0x8B) {
      return std::nullopt;
    }
    return plainSize_;
  }

  std::unique_ptr<ByteSource> part(std::uint64_t begin, std::optional<std::uint64_t> end) override {
    return std::make_unique<FilePart>(reader_.fd(), reader_.name(), begin, end);
  }

  std::string_view read() override {
    if (!started_) {
      started_ = true;
      sniff();
      if (!inflater_) return held_;
    }
    if (inflater_) return inflated();
    return reader_.read();
  }

 private:
  // Reads until the first two bytes are known, to tell a gzip stream from plain text.
  void sniff() {
    for (;;) {
      const std::string_view piece = reader_.read();
      held_.append(piece);
      if (piece.empty() || held_.size() >= 2) break;
    }
    if (held_.size() >= 2 && static_cast<unsigned char>(held_[0]) == 0x1F &&
        static_cast<unsigned char>(held_[1]) == 0x8B) {
      inflater_.emplace(reader_.name());
      inflater_->give(held_);
    }
  }

  std::string_view inflated() {
    for (;;) {
      const std::string_view out = inflater_->take();
      if (!out.empty() || ended_) return out;
      const std::string_view piece = reader_.read();
      if (piece.empty()) {
        inflater_->endOfInput();
        ended_ = true;
        return {};
      }
      inflater_->give(piece);
    }
  }

  DescriptorReader reader_;
  std::optional<std::uint64_t> plainSize_;  // a regular file's size when it was opened
  bool started_ = false;
  std::string held_;  // the first bytes, read to look at them
  std::optional<GzipInflater> inflater_;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<ByteSource> PosixLogInputs::open(const std::string& name) {
  if (name == "-") {
    return std::make_unique<LogSource>(DescriptorReader(UniqueFd(), 0, name), std::nullopt);
  }
  UniqueFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) raiseReadError(name, errno);
  struct stat status {};
  if (fstat(fd.get(), &status) != 0) raiseReadError(name, errno);
  if (S_ISDIR(status.st_mode)) raiseReadError(name, EISDIR);
  std::optional<std::uint64_t> plainSize;
  if (S_ISREG(status.st_mode)) {
    posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    plainSize = static_cast<std::uint64_t>(status.st_size);
  }
  const int raw = fd.get();
  return std::make_unique<LogSource>(DescriptorReader(std::move(fd), raw, name), plainSize);
}

}  // namespace korvex::stats
