// The harness's temporary directories, file helpers and child waiting.

#include "support/e2e_harness.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace korvex::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Waits are woken by events; this only bounds how long a missed event could delay them.
constexpr Millis recheckInterval{100};

int msLeft(Clock::time_point deadline, Millis cap) {
  // Rounding up turns a remaining 0.4 ms into 1; a time-out of 0 would make the caller spin until
  // the deadline. A deadline already passed is clamped to 0.
  auto left = std::chrono::ceil<Millis>(deadline - Clock::now());
  return static_cast<int>(std::clamp(left, Millis(0), cap).count());
}

}  // namespace

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset. mkdtemp() writes the final name over the X's, so the pattern
  // must be a modifiable string and holds the directory's path afterwards.
  std::string pattern =
      std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/korvex-e2e-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The overload with an error code reports a failed removal there instead of throwing from the
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

std::string readFileBytes(const std::string& path) {
  // A file that cannot be opened reads as an empty string without an error. waitForFile() builds
  // on this: a file not yet created is just content that is not ready.
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

bool waitForFile(const std::string& path, const std::function<bool(const std::string&)>& ready,
                 Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  // The watch is set up before the first read, so a change between a read and the following poll()
  // is queued and wakes it at once.
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch >= 0) {
    // The folder is watched rather than the file, which may not exist yet or may arrive by a
    // rename. A bare file name has an empty parent, hence ".".
    auto folder = std::filesystem::path(path).parent_path();
    ::inotify_add_watch(watch, folder.empty() ? "." : folder.c_str(),
                        IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB);
  }
  bool satisfied = false;
  // The content is tested before the clock, so even a zero time-out reads the file once, and the
  // last sleep is followed by one more look.
  while (!(satisfied = ready(readFileBytes(path))) && Clock::now() < deadline) {
    if (watch < 0) {
      ::poll(nullptr, 0, msLeft(deadline, Millis(10)));
      continue;
    }
    pollfd entry{watch, POLLIN, 0};
    if (::poll(&entry, 1, msLeft(deadline, recheckInterval)) > 0) {
      char events[4096];
      // The events are emptied out unread, as the next pass reads the whole file anyway; left
      // queued, they would make each poll() return immediately. The descriptor is non-blocking, so
      // the loop ends when the queue is empty.
      while (::read(watch, events, sizeof events) > 0) {
      }
    }
  }
  if (watch >= 0) ::close(watch);
  return satisfied;
}

bool waitForFileContaining(const std::string& path, std::string_view needle, Millis timeout) {
  return waitForFile(
      path, [needle](const std::string& bytes) { return bytes.find(needle) != std::string::npos; },
      timeout);
}

int exitCodeOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

std::optional<int> waitForChild(pid_t pid, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  // A pidfd turns the child's end into a poll() event; without one, look now and then.
  int exitEvent = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  std::optional<int> result;
  while (true) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      result = status;
      break;
    }
    // A pid that is no child of this process, or was already collected, fails with ECHILD and
    // gives the same empty result as a time-out.
    if ((done < 0 && errno != EINTR) || Clock::now() >= deadline) break;
    if (exitEvent >= 0) {
      pollfd entry{exitEvent, POLLIN, 0};
      ::poll(&entry, 1, msLeft(deadline, recheckInterval));
    } else {
      ::poll(nullptr, 0, msLeft(deadline, Millis(10)));
    }
  }
  if (exitEvent >= 0) ::close(exitEvent);
  return result;
}

}  // namespace korvex::e2e
