#include "host/stats/whole_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "host/unique_fd.h"

namespace korvex::stats {

namespace {

[[noreturn]] void raiseWriteError(const std::string& path, int systemError) {
  raiseHostError(exitUnreadable, HostReason{path, systemError, {}});
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The permissions a newly created file gets: 0666 less the process's umask.
mode_t newFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t wrote = ::write(fd, bytes.data(), bytes.size());
    if (wrote > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(wrote));
    } else if (wrote < 0 && errno == EINTR) {
      continue;
    } else {
      raiseWriteError(path, wrote < 0 ? errno : EIO);
    }
  }
}

// Removes the new file unless it has taken the final name.
class TemporaryName {
 public:
  explicit TemporaryName(std::string name) : name_(std::move(name)) {}
  ~TemporaryName() {
    if (!kept_) unlink(name_.c_str());
  }
  const std::string& name() const { return name_; }
  void keep() { kept_ = true; }

 private:
  std::string name_;
  bool kept_ = false;
};

}  // namespace

void PosixWholeFiles::writeWhole(const std::string& path, std::string_view bytes) {
  const std::string directory = directoryOf(path);
  const std::size_t slash = path.rfind('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string pattern = directory + "/." + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  UniqueFd fd(mkostemp(name.data(), O_CLOEXEC));
  if (!fd) raiseWriteError(path, errno);
  TemporaryName temporary(name.data());
  if (fchmod(fd.get(), newFileMode()) != 0) raiseWriteError(path, errno);
  writeAll(fd.get(), bytes, path);
  if (fsync(fd.get()) != 0) raiseWriteError(path, errno);
  const int closed = ::close(fd.release());
  if (closed != 0 && errno != EINTR) raiseWriteError(path, errno);
  if (rename(temporary.name().c_str(), path.c_str()) != 0) raiseWriteError(path, errno);
  temporary.keep();
  // The new name itself reaches the disk with its directory.
  UniqueFd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) fsync(dir.get());
}

}  // namespace korvex::stats
