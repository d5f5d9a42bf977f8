#include "host/serial/port_lock.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "host/process/ancestry.h"
#include "host/unique_fd.h"
#include "text/run_error.h"

namespace korvex {

namespace {

// Tries at making the lock, each after another program's lock came and went in between.
constexpr int kAttempts = 5;

bool isExhaustion(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM;
}

// The whole of a small file; nothing when it cannot be read (errno tells why).
std::optional<std::string> readSmallFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return std::nullopt;
  std::string text;
  char buffer[128];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0 || text.size() > 1024) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

bool writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

enum class Made { made, exists, cannot };

// Where the file system has no hard links: the lock made in place, briefly empty.
Made makeLockDirectly(const std::string& lockPath) {
  UniqueFd fd(::open(lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd) return errno == EEXIST ? Made::exists : Made::cannot;
  if (writeAll(fd.get(), lockText(getpid()))) return Made::made;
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
  const bool written = writeAll(fd.get(), lockText(getpid()));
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

}  // namespace

std::string lockFileName(const std::string& devicePath) {
  std::string path = devicePath;
  if (std::unique_ptr<char, void (*)(void*)> real(realpath(devicePath.c_str(), nullptr), free);
      real) {
    path = real.get();
  }
  if (path.starts_with("/dev/")) {
    path.erase(0, 5);
  } else {
    while (path.starts_with("/")) path.erase(0, 1);
  }
  for (char& c : path) {
    if (c == '/') c = '_';
  }
  return "LCK.." + path;
}

std::string lockText(pid_t pid) {
  char text[32];
  std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(pid));
  return text;
}

std::optional<pid_t> lockHolder(const std::string& text) {
  std::size_t at = text.find_first_not_of(' ');
  if (at == std::string::npos) return std::nullopt;
  long value = 0;
  std::size_t digits = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
    if (value > 99'999'999) return std::nullopt;
    value = value * 10 + (text[at] - '0');
  }
  if (digits == 0 || value <= 0) return std::nullopt;
  // Blanks and a line end may follow the number, nothing else.
  if (text.find_first_not_of(" \n", at) != std::string::npos) return std::nullopt;
  return static_cast<pid_t>(value);
}

PortLock::PortLock(PortLock&& other) noexcept : path_(std::move(other.path_)) {
  other.path_.clear();
}

PortLock& PortLock::operator=(PortLock&& other) noexcept {
  if (this != &other) {
    PortLock gone(std::move(*this));
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

PortLock::~PortLock() {
  if (path_.empty()) return;
  const std::optional<std::string> text = readSmallFile(path_);
  if (text && lockHolder(*text) == getpid()) ::unlink(path_.c_str());
}

PortLocking PortLocking::take(const std::string& devicePath, const std::string& directory) {
  const std::string lockPath = directory + "/" + lockFileName(devicePath);
  PortLocking answer;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    switch (makeLock(directory, lockPath)) {
      case Made::made:
        answer.lock = PortLock(lockPath);
        return answer;
      case Made::cannot:
        break;
      case Made::exists:
        break;
    }
    const std::optional<std::string> text = readSmallFile(lockPath);
    if (!text) {
      if (errno == ENOENT) {
        // Gone since, or never there because the directory cannot be written to.
        if (::access(directory.c_str(), W_OK) != 0) return answer;
        continue;
      }
      if (isExhaustion(errno)) raiseHostFailure(HostReason{lockPath, errno, {}});
      answer.busy = true;
      answer.reason = "lock " + lockPath + " cannot be read";
      return answer;
    }
    const std::optional<pid_t> holder = lockHolder(*text);
    if (!holder) {
      answer.busy = true;
      answer.reason = "lock " + lockPath + " holds no process id";
      return answer;
    }
    if (isSelfOrAncestor(*holder)) return answer;
    if (processLives(*holder)) {
      answer.busy = true;
      answer.reason = "locked by process " + std::to_string(*holder);
      return answer;
    }
    // Stale: its holder has gone. Where it cannot be removed, the line is free all the same.
    if (::unlink(lockPath.c_str()) != 0 && errno != ENOENT) return answer;
  }
  return answer;
}

}  // namespace korvex
