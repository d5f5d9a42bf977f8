#include "host/files/posix_log_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <utility>

#include "host/files/lock_wait.h"
#include "host/unique_fd.h"
#include "text/diagnostics.h"
#include "text/run_error.h"

namespace korvex {

namespace {

constexpr std::size_t kReadChunk = std::size_t{64} * 1024;

#ifdef F_OFD_SETLK
constexpr int kSetEntryLock = F_OFD_SETLK;
#else
// Without open file description locks: the process's own record lock, which serves as well for
// a program with one thread and one descriptor of the log.
constexpr int kSetEntryLock = F_SETLK;
#endif
constexpr off_t kEntryLockByte = static_cast<off_t>(
    std::min<std::int64_t>(entryLockOffset, std::numeric_limits<off_t>::max() - 1));

// A refusal of the host for the log at `path`, with the system's error number.
[[noreturn]] void refuse(int number, const std::string& path, int systemError) {
  raiseHostError(number, HostReason{path, systemError, {}});
}

// A refusal that the system gave no error number for, with the reason in words.
[[noreturn]] void refuse(int number, const std::string& path, std::string_view reason) {
  raiseHostError(number, HostReason{path, 0, std::string(reason)});
}

void checkPath(const std::string& path) {
  if (path.empty()) refuse(error::badFileName, "", diagnostic::noLogNamed);
  // An embedded NUL would silently name a different file.
  if (path.find('\0') != std::string::npos) {
    refuse(error::badFileName, path, diagnostic::logNameHoldsNul);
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

bool canBeTheLog(mode_t mode) {
  return S_ISREG(mode) || S_ISCHR(mode);
}

std::string_view notALogFile(mode_t mode) {
  if (S_ISFIFO(mode)) return diagnostic::logIsFifo;
  if (S_ISSOCK(mode)) return diagnostic::logIsSocket;
  if (S_ISDIR(mode)) return diagnostic::logIsDirectory;
  if (S_ISBLK(mode)) return diagnostic::logIsBlockDevice;
  return diagnostic::logNotRegular;
}

// A name that open(2) found nothing behind: a symbolic link that points nowhere holds it.
bool isDanglingLink(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// An open refused with `failure`, with what stands at the name where that says more.
[[noreturn]] void refuseOpen(const std::string& path, int failure) {
  struct stat status {};
  if (failure == ENXIO && ::stat(path.c_str(), &status) == 0 && !canBeTheLog(status.st_mode)) {
    refuse(error::pathFileAccess, path, notALogFile(status.st_mode));
  }
  refuse(openRefusal(failure), path, failure);
}

void takeSharingLock(int fd, Sharing sharing, LockWait& wait, const std::string& path) {
  const int operation = (sharing == Sharing::denyWrite ? LOCK_EX : LOCK_SH) | LOCK_NB;
  for (;;) {
    if (::flock(fd, operation) == 0) return;
    int failure = errno;
    if (failure == EINTR) continue;
    if (failure != EWOULDBLOCK && failure != EAGAIN) refuse(lockRefusal(failure), path, failure);
    if (!wait.beforeNextTry()) {
      refuse(error::permissionDenied, path, diagnostic::logLocked);
    }
  }
}

// What a write put on the disk: its count, and the system's error where it stopped with one.
struct Written {
  std::size_t count = 0;
  int systemError = 0;
};

class PosixLogFile : public LogFile {
 public:
  PosixLogFile(UniqueFd fd, std::string path, bool regular, bool appendOnly, LockWait wait)
      : fd_(std::move(fd)),
        path_(std::move(path)),
        regular_(regular),
        appendOnly_(appendOnly),
        wait_(wait),
        appending_(appendOnly) {}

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

  void lockForEntry() override {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = kEntryLockByte;
    range.l_len = 1;
    for (;;) {
      if (::fcntl(fd_.get(), kSetEntryLock, &range) == 0) return;
      int failure = errno;
      if (failure == EINTR) continue;
      if (failure != EAGAIN && failure != EACCES) refuse(lockRefusal(failure), path_, failure);
      if (!wait_.beforeNextTry()) {
        refuse(error::permissionDenied, path_, diagnostic::logEndHeld);
      }
    }
  }

  bool appendOnly() override { return appendOnly_; }

  bool writeOverEnd(std::int64_t from, std::int64_t end, std::string_view bytes) override {
    checkOffset(from);
    if (appendOnly_ || end < from || end > size()) raiseError(error::illegalFunctionCall);
    if (bytes.empty()) return true;
    const std::size_t inPlace = std::min(bytes.size(), static_cast<std::size_t>(end - from));
    const std::string covered = read(from, inPlace);
    std::string_view rest = bytes.substr(inPlace);
    // Everything the writes need is done before the end is looked at for the last time, so
    // that an append of a writer without a lock can come between the end seen and the entry's
    // first write only within one system call.
    if (rest.empty()) {
      setAppending(false);
    } else {
      prepareAppend(end, rest.size());
    }
    if (size() != end) return false;
    // The part that grows the file first: it is the one that can fail for room, and when it
    // does, nothing has been written. Whatever is appended after it stays after the entry.
    const off_t restEnd = rest.empty() ? 0 : writeAppending(rest);
    Written written = writeInPlace(from, bytes.substr(0, inPlace));
    if (written.count == inPlace) return true;
    writeInPlace(from, std::string_view(covered).substr(0, written.count));
    if (!rest.empty()) takeBackAppended(restEnd, rest.size());
    shortWrite(written.systemError);
  }

  void append(std::string_view bytes) override {
    if (bytes.empty()) return;
    prepareAppend(size(), bytes.size());
    writeAppending(bytes);
  }

 private:
  // Makes the next write append, with room for `count` bytes after `from`, the end of the file.
  void prepareAppend(std::int64_t from, std::size_t count) {
    setAppending(true);
    if (regular_) makeRoom(from, count);
  }

  // Appends in a single write(2) with O_APPEND, so that no other writer's bytes can come in
  // between; gives the file offset where the bytes end. Whole or not at all.
  off_t writeAppending(std::string_view bytes) {
    ssize_t put;
    do {
      put = ::write(fd_.get(), bytes.data(), bytes.size());
    } while (put < 0 && errno == EINTR);
    int failure = put < 0 ? errno : 0;
    // With O_APPEND the offset now stands at the end of what this write put there.
    off_t end = ::lseek(fd_.get(), 0, SEEK_CUR);
    if (put >= 0 && static_cast<std::size_t>(put) == bytes.size()) return end;
    if (put > 0) takeBackAppended(end, static_cast<std::size_t>(put));
    shortWrite(failure);
  }

  Written writeInPlace(std::int64_t offset, std::string_view bytes) {
    setAppending(false);
    Written written;
    while (written.count < bytes.size()) {
      ssize_t put = ::pwrite(fd_.get(), bytes.data() + written.count, bytes.size() - written.count,
                             static_cast<off_t>(offset + static_cast<std::int64_t>(written.count)));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        written.systemError = put < 0 ? errno : 0;
        break;
      }
      written.count += static_cast<std::size_t>(put);
    }
    return written;
  }

  // Refuses a write that the file size limit or the disk would cut short, before anything of it
  // is written: the limit is checked, and the blocks are reserved where the file system can.
  void makeRoom(std::int64_t from, std::size_t count) {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(from) + count > limit.rlim_cur) {
      refuse(error::diskFull, path_, EFBIG);
    }
#ifdef FALLOC_FL_KEEP_SIZE
    int reserved;
    do {
      reserved = ::fallocate(fd_.get(), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from),
                             static_cast<off_t>(count));
    } while (reserved != 0 && errno == EINTR);
    if (reserved == 0) return;
    if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) refuse(error::diskFull, path_, errno);
#endif
    // Where the file system cannot reserve, the write itself tells, and what it put there is
    // taken back; a file that may only grow cannot give bytes back, so its free room is asked.
    if (appendOnly_ && !roomFree(count)) refuse(error::diskFull, path_, ENOSPC);
  }

  // Whether the file system has room for `count` more bytes and a block to spare.
  bool roomFree(std::size_t count) {
    struct statvfs fileSystem {};
    if (::fstatvfs(fd_.get(), &fileSystem) != 0) return true;
    const auto blocks = ::geteuid() == 0 ? fileSystem.f_bfree : fileSystem.f_bavail;
    return blocks > 0 && (blocks - 1) * fileSystem.f_frsize >= count;
  }

  // Removes the `count` bytes before `end` that this file appended, unless somebody appended
  // after them: their bytes are never touched.
  void takeBackAppended(off_t end, std::size_t count) {
    struct stat status {};
    if (!regular_ || appendOnly_ || end < static_cast<off_t>(count)) return;
    if (::fstat(fd_.get(), &status) != 0 || status.st_size != end) return;
    while (::ftruncate(fd_.get(), end - static_cast<off_t>(count)) != 0 && errno == EINTR) {
    }
  }

  void setAppending(bool on) {
    if (on == appending_) return;
    int flags = ::fcntl(fd_.get(), F_GETFL);
    if (flags < 0) refuse(error::diskFull, path_, errno);
    flags = on ? flags | O_APPEND : flags & ~O_APPEND;
    if (::fcntl(fd_.get(), F_SETFL, flags) != 0) refuse(error::diskFull, path_, errno);
    appending_ = on;
  }

  // A write that put fewer bytes on the disk than asked: the system's reason when it gave one.
  [[noreturn]] void shortWrite(int systemError) {
    if (systemError != 0) refuse(error::diskFull, path_, systemError);
    refuse(error::diskFull, path_, diagnostic::logTookPart);
  }

  UniqueFd fd_;
  std::string path_;
  bool regular_;
  bool appendOnly_;
  LockWait wait_;
  bool appending_;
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

namespace {

// The log as one open of its path found it.
struct OpenedLog {
  UniqueFd fd;
  mode_t mode = 0;
  // The system lets the file only grow (chattr +a): it was opened with O_APPEND.
  bool appendOnly = false;
};

// Opens the file that `path` names now for reading and writing; nullopt when there is none.
std::optional<OpenedLog> openPath(const std::string& path) {
  // O_NONBLOCK: a FIFO must not hold the run before its type is seen.
  constexpr int kFlags = O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
  OpenedLog log;
  int fd = openRetrying(path, kFlags);
  // A file that may only grow refuses a descriptor that could write anywhere in it, and takes
  // one that appends.
  if (fd < 0 && errno == EPERM) {
    fd = openRetrying(path, kFlags | O_APPEND);
    if (fd >= 0)
      log.appendOnly = true;
    else
      errno = EPERM;
  }
  if (fd < 0) {
    int failure = errno;
    if (failure != ENOENT) refuseOpen(path, failure);
    if (isDanglingLink(path)) refuse(error::pathFileAccess, path, diagnostic::logDanglingLink);
    return std::nullopt;
  }
  log.fd = UniqueFd(fd);
  struct stat status {};
  if (::fstat(fd, &status) != 0) refuse(error::pathFileAccess, path, errno);
  if (!canBeTheLog(status.st_mode))
    refuse(error::pathFileAccess, path, notALogFile(status.st_mode));
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    refuse(error::pathFileAccess, path, errno);
  }
  log.mode = status.st_mode;
  return log;
}

// Whether `path` still names the open file: not where the file was renamed or removed (a
// rotation) and the name now stands for another file or for none.
bool stillNamedBy(const std::string& path, int fd) {
  struct stat open {};
  struct stat named {};
  if (::fstat(fd, &open) != 0 || open.st_nlink == 0) return false;
  if (::stat(path.c_str(), &named) != 0) return false;
  return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

std::unique_ptr<LogFile> PosixLogFiles::open(const std::string& path, Sharing sharing) {
  checkPath(path);
  LockWait wait(clock_);
  std::optional<OpenedLog> log = openPath(path);
  if (!log) return nullptr;
  for (bool again = false;; again = true) {
    takeSharingLock(log->fd.get(), sharing, wait, path);
    // The log may have been rotated while the lock was waited for: the entry goes to the file
    // that the path names now, made anew where the rotation left no file there. A path that is
    // replaced again and again is tried with sleeps between, never in a spin.
    if (stillNamedBy(path, log->fd.get())) break;
    if (again ? !wait.beforeNextTry() : wait.expired()) {
      refuse(error::permissionDenied, path, diagnostic::logKeptReplaced);
    }
    log = openPath(path);
    if (!log) {
      create(path);
      log = openPath(path);
    }
    if (!log) refuse(error::pathFileAccess, path, diagnostic::logRemovedMeanwhile);
  }
  return std::make_unique<PosixLogFile>(std::move(log->fd), path, S_ISREG(log->mode),
                                        log->appendOnly, wait);
}

void PosixLogFiles::create(const std::string& path) {
  checkPath(path);
  // Only where the name is free: never through a symbolic link, never emptying a file that
  // another program created meanwhile. O_NONBLOCK keeps anything odd from holding the run.
  int fd =
      openRetrying(path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd >= 0) {
    ::close(fd);
    return;
  }
  int failure = errno;
  if (failure != EEXIST) refuse(openRefusal(failure), path, failure);
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    failure = errno;
    if (failure == ENOENT) refuse(error::pathFileAccess, path, diagnostic::logDanglingLink);
    refuse(openRefusal(failure), path, failure);
  }
  if (!canBeTheLog(status.st_mode))
    refuse(error::pathFileAccess, path, notALogFile(status.st_mode));
}

}  // namespace korvex
