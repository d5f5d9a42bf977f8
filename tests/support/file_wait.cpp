/*
 * Waits for a file's content by reading the whole file again after each wake-up by inotify. The
 * watch is set before the first read, so a change between a read and the poll after it leaves an
 * event queued and ends that poll at once. Without an inotify descriptor it falls back to reading
 * every 10 ms.
 */
#include "support/file_wait.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>

#include "host/unique_fd.h"
#include "support/temp_dir.h"

namespace korvex::support {
namespace {

// Waits are woken by events; this only bounds how long a missed event could delay them.
constexpr Millis recheckInterval{100};

}  // namespace

bool waitForFile(const std::string& path, const std::function<bool(const std::string&)>& ready,
                 Millis timeout) {
  const auto deadline = SteadyClock::now() + timeout;
  UniqueFd watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (watch) {
    // The folder is watched rather than the file, so the file may be missing at first or arrive by
    // a rename.
    auto folder = std::filesystem::path(path).parent_path();
    ::inotify_add_watch(watch.get(), folder.empty() ? "." : folder.c_str(),
                        IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_ATTRIB);
  }
  bool satisfied = false;
  // The content is tested before the clock, so even a time-out of zero reads the file once.
  while (!(satisfied = ready(readFileBytes(path))) && SteadyClock::now() < deadline) {
    if (!watch) {
      ::poll(nullptr, 0, pollTimeoutUntil(deadline, Millis(10)));
      continue;
    }
    pollfd entry{watch.get(), POLLIN, 0};
    if (::poll(&entry, 1, pollTimeoutUntil(deadline, recheckInterval)) > 0) {
      char events[4096];
      // Empties the queue, or the next poll would return at once for old events; the descriptor is
      // non-blocking, so the loop ends when nothing is left.
      while (::read(watch.get(), events, sizeof events) > 0) {
      }
    }
  }
  return satisfied;
}

bool waitForFileContaining(const std::string& path, std::string_view needle, Millis timeout) {
  return waitForFile(
      path, [needle](const std::string& bytes) { return bytes.find(needle) != std::string::npos; },
      timeout);
}

}  // namespace korvex::support
