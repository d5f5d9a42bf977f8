#include "host/stats/log_inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "host/stats/decompressed_source.h"
#include "host/stats/local_date.h"
#include "host/unique_fd.h"

namespace korvex::stats {

namespace {

// Large enough that the system calls cost little, small enough to stay in the processor's cache
// while the reader goes through it.
constexpr std::size_t pieceSize = std::size_t{128} * 1024;

[[noreturn]] void raiseReadError(const std::string& name, int systemError) {
  raiseHostError(exitUnreadable, HostReason{name, systemError, {}});
}

// The raw bytes of a descriptor, read() after read(): a log that grows or shrinks meanwhile is
// read as far as it reaches, never mapped (a mapping's pages vanish when the file is cut).
class DescriptorSource : public ByteSource {
 public:
  DescriptorSource(UniqueFd fd, int raw, std::string name,
                   std::optional<CalendarDate> modified = std::nullopt)
      : owned_(std::move(fd)),
        fd_(raw),
        name_(std::move(name)),
        modified_(modified),
        buffer_(pieceSize) {}

  std::optional<CalendarDate> modificationDate() const override { return modified_; }

  std::string_view read() override {
    for (;;) {
      const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
      if (got >= 0) return std::string_view(buffer_.data(), static_cast<std::size_t>(got));
      if (errno != EINTR) raiseReadError(name_, errno);
    }
  }

 private:
  UniqueFd owned_;  // none for standard input, which stays open
  int fd_;
  std::string name_;
  std::optional<CalendarDate> modified_;
  std::vector<char> buffer_;
};

}  // namespace

std::unique_ptr<ByteSource> PosixLogInputs::open(const std::string& name) {
  if (name == "-") {
    return std::make_unique<DecompressedSource>(
        std::make_unique<DescriptorSource>(UniqueFd(), 0, name), name);
  }
  UniqueFd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!fd) raiseReadError(name, errno);
  struct stat status {};
  if (fstat(fd.get(), &status) != 0) raiseReadError(name, errno);
  if (S_ISDIR(status.st_mode)) raiseReadError(name, EISDIR);
  if (S_ISREG(status.st_mode)) posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  const int raw = fd.get();
  // A regular file's date gives the year of its dates without one; a pipe's says nothing.
  std::optional<CalendarDate> modified;
  if (S_ISREG(status.st_mode)) modified = localDateOf(status.st_mtim.tv_sec);
  return std::make_unique<DecompressedSource>(
      std::make_unique<DescriptorSource>(std::move(fd), raw, name, modified), name);
}

}  // namespace korvex::stats
