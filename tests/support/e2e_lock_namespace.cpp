/*
 * Hides the machine's lock directory behind an empty tmpfs in a mount namespace of the calling
 * process, and lists the lock files found at that path. A failed step comes back as a text, with
 * nothing undone. The listing reads whatever is mounted there, so it shows the private directory
 * once the first function has succeeded.
 */
#include "support/e2e_lock_namespace.h"

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>

#include "support/temp_dir.h"

namespace korvex::e2e {

std::optional<std::string> takePrivateLockDirectory() {
  // /var/lock is mostly a link to /run/lock: the mount goes over the directory itself.
  std::unique_ptr<char, void (*)(void*)> real(realpath(hostLockDirectory, nullptr), free);
  if (!real) return std::string("no lock directory ") + hostLockDirectory;
  if (unshare(CLONE_NEWNS) != 0) {
    return std::string("no mount namespace of the test's own: ") + std::strerror(errno);
  }
  // Propagation is cut first; on a shared root the tmpfs would otherwise spread back to the host's
  // namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("korvex-locks", real.get(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0) {
    return std::string("no private lock directory: ") + std::strerror(errno);
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> lockFiles() {
  std::vector<std::pair<std::string, std::string>> files;
  std::error_code error;
  // With the error code, a directory that cannot be opened gives an empty list, no exception.
  for (const auto& entry : std::filesystem::directory_iterator(hostLockDirectory, error)) {
    const std::string name = entry.path().filename();
    if (!name.starts_with("LCK..")) continue;
    // A FIFO planted as a lock is never opened here either.
    const bool regular = std::filesystem::is_regular_file(entry.symlink_status());
    files.emplace_back(name, regular ? support::readFileBytes(entry.path()) : "(no regular file)");
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace korvex::e2e
