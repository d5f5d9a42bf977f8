#include "host/serial/port_lock.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/process/ancestry.h"
#include "host/unique_fd.h"
#include "host/write_all.h"
#include "text/diagnostics.h"
#include "text/run_error.h"

namespace korvex {

namespace {

// Looks at one lock, each after it changed between the look and its removal.
constexpr int kAttempts = 5;

// A lock without a process id may still be being written by a program that creates it first
// and writes it next; older than this, its writer has gone.
constexpr time_t kYoungSeconds = 10;

// More than any lock's text; the rest is not read.
constexpr std::size_t kLockTextLimit = 1024;

bool isExhaustion(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM;
}

std::string withSystemReason(const std::string& text, int error) {
  return text + " (" + std::strerror(error) + ")";
}

// The path below /dev/ with "/" as "_"; outside /dev, the whole path without its leading "/".
std::string nameBelowDev(std::string path) {
  if (path.starts_with("/dev/")) {
    path.erase(0, 5);
  } else {
    path.erase(0, std::min(path.size(), path.find_first_not_of('/')));
  }
  std::replace(path.begin(), path.end(), '/', '_');
  return "LCK.." + path;
}

std::string nameOfLastComponent(const std::string& path) {
  const std::size_t end = path.find_last_not_of('/');
  if (end == std::string::npos) return {};
  const std::size_t slash = path.rfind('/', end);
  const std::size_t begin = slash == std::string::npos ? 0 : slash + 1;
  return "LCK.." + path.substr(begin, end + 1 - begin);
}

// The path with every symbolic link followed; the path itself where it cannot be resolved.
std::string resolved(const std::string& path) {
  std::unique_ptr<char, void (*)(void*)> real(realpath(path.c_str(), nullptr), free);
  return real ? std::string(real.get()) : path;
}

// The text at the start of an open lock; nothing when it cannot be read (errno tells why).
std::optional<std::string> readFrom(int fd) {
  std::string text(kLockTextLimit, '\0');
  for (;;) {
    const ssize_t got = ::pread(fd, text.data(), text.size(), 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    text.resize(static_cast<std::size_t>(got));
    return text;
  }
}

bool sameFile(const struct stat& one, const struct stat& other) {
  return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

bool isYoung(const struct stat& file) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const time_t age = now.tv_sec - file.st_mtim.tv_sec;
  return age > -kYoungSeconds && age <= kYoungSeconds;
}

// What one name's lock says about the line.
struct Look {
  enum class Kind { absent, callers, busy, stale };
  Kind kind = Kind::absent;
  std::string reason;
  // The stale lock removed, flocked until this run's own lock stands.
  UniqueFd removed;
};

Look busy(std::string reason) {
  Look look;
  look.kind = Look::Kind::busy;
  look.reason = std::move(reason);
  return look;
}

// "lock /var/lock/LCK..ttyS0 holds no process id"
std::string aboutLock(const std::string& lockPath, std::string_view what) {
  return "lock " + lockPath + " " + std::string(what);
}

// Judges an open lock by its text and age.
Look judge(const std::string& lockPath, int fd, const struct stat& file) {
  const std::optional<std::string> text = readFrom(fd);
  if (!text)
    return busy(withSystemReason(aboutLock(lockPath, diagnostic::lockCannotBeRead), errno));
  Look look;
  if (const std::optional<pid_t> holder = lockHolder(*text)) {
    if (isSelfOrAncestor(*holder)) {
      look.kind = Look::Kind::callers;
    } else if (processLives(*holder)) {
      look = busy(std::string(diagnostic::lockedBy) + " " + std::to_string(*holder));
    } else {
      look.kind = Look::Kind::stale;
    }
  } else if (isYoung(file)) {
    look = busy(aboutLock(lockPath, diagnostic::holdsNoProcessId));
  } else {
    look.kind = Look::Kind::stale;
  }
  return look;
}

// Opens a lock without ever blocking (a FIFO planted as a lock) and without following a link;
// `file` is what the descriptor names. A missing lock gives no descriptor and no look.
std::optional<Look> openLock(const std::string& lockPath, UniqueFd& fd, struct stat& file) {
  fd.reset(::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    const int error = errno;
    if (error == ENOENT) return std::nullopt;
    if (isExhaustion(error)) raiseHostFailure(HostReason{lockPath, error, {}});
    if (error == ELOOP || error == ENXIO)
      return busy(aboutLock(lockPath, diagnostic::lockNotRegular));
    return busy(withSystemReason(aboutLock(lockPath, diagnostic::lockCannotBeRead), error));
  }
  if (::fstat(fd.get(), &file) != 0) {
    return busy(withSystemReason(aboutLock(lockPath, diagnostic::lockCannotBeRead), errno));
  }
  if (!S_ISREG(file.st_mode)) return busy(aboutLock(lockPath, diagnostic::lockNotRegular));
  return Look{};
}

// Looks at the lock under one name. A stale lock is removed only while the name still names the
// file that was read, under an exclusive flock on it, so that of two runs that find it only one
// removes it, and never the fresh lock that the other made meanwhile.
Look lookAt(const std::string& lockPath) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    UniqueFd fd;
    struct stat file {};
    std::optional<Look> opened = openLock(lockPath, fd, file);
    if (!opened) return {};
    if (opened->kind == Look::Kind::busy) return std::move(*opened);
    Look look = judge(lockPath, fd.get(), file);
    if (look.kind != Look::Kind::stale) return look;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
      return busy(aboutLock(lockPath, diagnostic::lockTakenOver));
    }
    // Read again under the flock: it may have been written since.
    if (::fstat(fd.get(), &file) != 0) continue;
    look = judge(lockPath, fd.get(), file);
    if (look.kind != Look::Kind::stale) return look;
    struct stat named {};
    if (::lstat(lockPath.c_str(), &named) != 0 || !sameFile(named, file)) continue;
    if (::unlink(lockPath.c_str()) != 0) {
      const int error = errno;
      if (error == ENOENT) continue;
      if (error == EPERM) {
        return busy(withSystemReason(
            "stale " + aboutLock(lockPath, diagnostic::staleLockOfOtherUser), error));
      }
      // A lock directory that cannot be written: the run goes on without a lock.
      return {};
    }
    Look removed;
    removed.removed = std::move(fd);
    return removed;
  }
  return busy(aboutLock(lockPath, diagnostic::lockKeepsChanging));
}

enum class Made { made, exists, cannot };

// Where the file system has no hard links: the lock made in place, briefly empty.
Made makeLockDirectly(const std::string& lockPath) {
  UniqueFd fd(::open(lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd) return errno == EEXIST ? Made::exists : Made::cannot;
  if (writeAll(fd.get(), lockText(getpid())) == 0) return Made::made;
  ::unlink(lockPath.c_str());
  return Made::cannot;
}

// Makes `lockPath` holding this process's id in one step: the text goes into a file of its own
// first, which is then linked to the lock's name, so no reader ever finds a lock half written.
Made makeLock(const std::string& directory, const std::string& lockPath) {
  const std::string scratch = directory + "/LTMP.korvex." + std::to_string(getpid());
  ::unlink(scratch.c_str());
  UniqueFd fd(::open(scratch.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd) {
    if (isExhaustion(errno)) raiseHostFailure(HostReason{scratch, errno, {}});
    return Made::cannot;
  }
  const bool written = writeAll(fd.get(), lockText(getpid())) == 0;
  fd.reset();
  Made made = Made::cannot;
  if (written) {
    if (::link(scratch.c_str(), lockPath.c_str()) == 0) {
      made = Made::made;
    } else if (errno == EEXIST) {
      made = Made::exists;
    } else {
      made = makeLockDirectly(lockPath);
    }
  }
  ::unlink(scratch.c_str());
  return made;
}

// Why a name that this run was about to lock is taken; the lock is left as it is.
std::string takenReason(const std::string& lockPath) {
  UniqueFd fd;
  struct stat file {};
  std::optional<Look> opened = openLock(lockPath, fd, file);
  if (opened && opened->kind == Look::Kind::absent) {
    opened = judge(lockPath, fd.get(), file);
  }
  if (opened && opened->kind == Look::Kind::busy) return opened->reason;
  return aboutLock(lockPath, diagnostic::lockTakenMeanwhile);
}

}  // namespace

std::string lockFileName(const std::string& devicePath) {
  return nameBelowDev(devicePath);
}

std::vector<std::string> lockFileNames(const std::string& devicePath) {
  std::vector<std::string> names;
  const auto add = [&names](const std::string& name) {
    if (name.size() > 5 && std::find(names.begin(), names.end(), name) == names.end()) {
      names.push_back(name);
    }
  };
  const std::string device = resolved(devicePath);
  for (const std::string& path : {devicePath, device}) {
    add(nameBelowDev(path));
    add(nameOfLastComponent(path));
  }
  return names;
}

std::string lockText(pid_t pid) {
  char text[32];
  std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(pid));
  return text;
}

std::optional<pid_t> lockHolder(const std::string& text) {
  std::size_t at = text.find_first_not_of(" \t");
  if (at == std::string::npos) return std::nullopt;
  long value = 0;
  std::size_t digits = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
    if (value > 99'999'999) return std::nullopt;
    value = value * 10 + (text[at] - '0');
  }
  if (digits == 0 || value <= 0) return std::nullopt;
  return static_cast<pid_t>(value);
}

PortLock::PortLock(PortLock&& other) noexcept : files_(std::move(other.files_)) {
  other.files_.clear();
}

PortLock& PortLock::operator=(PortLock&& other) noexcept {
  if (this != &other) {
    release();
    files_ = std::move(other.files_);
    other.files_.clear();
  }
  return *this;
}

PortLock::~PortLock() {
  release();
}

std::vector<std::string> PortLock::paths() const {
  std::vector<std::string> paths;
  for (const File& file : files_) paths.push_back(file.path);
  return paths;
}

void PortLock::release() {
  for (const File& file : files_) {
    struct stat named {};
    if (::lstat(file.path.c_str(), &named) == 0 && named.st_dev == file.device &&
        named.st_ino == file.inode) {
      ::unlink(file.path.c_str());
    }
  }
  files_.clear();
}

PortLocking PortLocking::take(const std::string& devicePath, const std::string& directory) {
  PortLocking answer;
  std::vector<std::string> paths;
  for (const std::string& name : lockFileNames(devicePath)) paths.push_back(directory + "/" + name);

  // The stale locks removed stay flocked until this run's own locks stand.
  std::vector<UniqueFd> removed;
  for (const std::string& path : paths) {
    Look look = lookAt(path);
    if (look.kind == Look::Kind::busy) {
      answer.busy = true;
      answer.reason = std::move(look.reason);
      return answer;
    }
    if (look.kind == Look::Kind::callers) answer.callersLine = true;
    if (look.removed) removed.push_back(std::move(look.removed));
  }
  if (answer.callersLine) return answer;

  for (const std::string& path : paths) {
    switch (makeLock(directory, path)) {
      case Made::made: {
        struct stat made {};
        if (::lstat(path.c_str(), &made) == 0) {
          answer.lock.files_.push_back(PortLock::File{path, made.st_dev, made.st_ino});
        }
        break;
      }
      case Made::exists:
        answer.lock.release();
        answer.busy = true;
        answer.reason = takenReason(path);
        return answer;
      case Made::cannot:
        // A lock directory that cannot be written: the run goes on without a lock.
        break;
    }
  }
  return answer;
}

}  // namespace korvex
