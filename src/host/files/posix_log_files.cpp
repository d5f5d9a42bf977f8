#include "host/files/posix_log_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "text/run_error.h"

namespace korvex {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  // No retry on EINTR: Linux frees the descriptor even then.
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// A refusal of the host for the log at `path`, with the system's error number.
[[noreturn]] void refuse(int number, const std::string& path, int systemError) {
  raiseHostError(number, HostReason{path, systemError, {}});
}

void checkPath(const std::string& path) {
  if (path.empty()) raiseError(error::badFileName);
  // An embedded NUL would silently name a different file.
  if (path.find('\0') != std::string::npos) {
    raiseHostError(error::badFileName, HostReason{path, 0, "the name holds a NUL byte"});
  }
}

void checkOffset(std::int64_t offset) {
  if (offset < 0) raiseError(error::illegalFunctionCall);
}

int openRetrying(const std::string& path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

class PosixLogFile : public LogFile {
 public:
  PosixLogFile(Descriptor fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

  std::int64_t size() override {
    struct stat status {};
    if (::fstat(fd_.get(), &status) != 0) refuse(error::pathFileAccess, path_, errno);
    return status.st_size;
  }

  std::string read(std::int64_t offset, std::size_t count) override {
    checkOffset(offset);
    std::string bytes;
    while (bytes.size() < count) {
      std::size_t had = bytes.size();
      std::size_t chunk = std::min(count - had, kReadChunk);
      bytes.resize(had + chunk);
      ssize_t got = ::pread(fd_.get(), bytes.data() + had, chunk,
                            static_cast<off_t>(offset + static_cast<std::int64_t>(had)));
      if (got < 0 && errno == EINTR) {
        bytes.resize(had);
        continue;
      }
      if (got < 0) refuse(error::pathFileAccess, path_, errno);
      bytes.resize(had + static_cast<std::size_t>(got));
      if (got == 0) break;
    }
    return bytes;
  }

  void writeAt(std::int64_t offset, std::string_view bytes) override {
    checkOffset(offset);
    if (bytes.empty()) return;
    // Under O_APPEND, Linux's pwrite ignores the offset and writes at the end.
    setAppending(false);
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t put = ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) shortWrite(put);
      done += static_cast<std::size_t>(put);
    }
  }

  void append(std::string_view bytes) override {
    if (bytes.empty()) return;
    setAppending(true);
    // One call only: a second one for a remainder could land after another writer's bytes.
    ssize_t put;
    do {
      put = ::write(fd_.get(), bytes.data(), bytes.size());
    } while (put < 0 && errno == EINTR);
    if (put < 0 || static_cast<std::size_t>(put) != bytes.size()) shortWrite(put);
  }

 private:
  void setAppending(bool on) {
    if (on == appending_) return;
    int flags = ::fcntl(fd_.get(), F_GETFL);
    if (flags < 0) refuse(error::diskFull, path_, errno);
    flags = on ? flags | O_APPEND : flags & ~O_APPEND;
    if (::fcntl(fd_.get(), F_SETFL, flags) != 0) refuse(error::diskFull, path_, errno);
    appending_ = on;
  }

  // A write that put fewer bytes on the disk than asked: the system's reason when it gave one.
  [[noreturn]] void shortWrite(ssize_t put) {
    if (put < 0) refuse(error::diskFull, path_, errno);
    raiseHostError(error::diskFull, HostReason{path_, 0, "the disk took only part of the entry"});
  }

  Descriptor fd_;
  std::string path_;
  bool appending_ = false;
};

}  // namespace

int openRefusal(int hostError) {
  switch (hostError) {
    case ENAMETOOLONG:
      return error::badFileName;
    case ENOENT:
    case ENOTDIR:
      return error::pathNotFound;
    case EMFILE:
    case ENFILE:
    case ENOSPC:
    case EDQUOT:
      return error::tooManyFiles;
    default:
      return error::pathFileAccess;
  }
}

int lockRefusal(int hostError) {
  if (hostError == EWOULDBLOCK || hostError == EAGAIN) return error::permissionDenied;
  if (hostError == ENOLCK || hostError == EOPNOTSUPP || hostError == ENOTSUP ||
      hostError == EINVAL) {
    return error::featureUnavailable;
  }
  return error::pathFileAccess;
}

std::unique_ptr<LogFile> PosixLogFiles::open(const std::string& path, Sharing sharing) {
  checkPath(path);
  int fd = openRetrying(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return nullptr;
  if (fd < 0) refuse(openRefusal(errno), path, errno);
  Descriptor file(fd);
  int operation = (sharing == Sharing::denyWrite ? LOCK_EX : LOCK_SH) | LOCK_NB;
  int locked;
  do {
    locked = ::flock(file.get(), operation);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) refuse(lockRefusal(errno), path, errno);
  return std::make_unique<PosixLogFile>(std::move(file), path);
}

void PosixLogFiles::create(const std::string& path) {
  checkPath(path);
  // No O_TRUNC: another program may have created and written the file since the caller looked.
  // O_NONBLOCK keeps a FIFO put there meanwhile from holding the run until a reader comes.
  int fd = openRetrying(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) refuse(openRefusal(errno), path, errno);
  ::close(fd);
}

}  // namespace korvex
