#pragma once

// Serial port locks as the host's serial programs keep them (getty, dialers, terminal
// programs): the file LCK..NAME in the lock directory, where NAME is the device's path below
// /dev/ with every "/" turned into "_" (LCK..ttyS0, LCK..pts_7), holding the holder's process id
// as ten characters, right-aligned, and a line end.

#include <sys/types.h>
#include <optional>
#include <string>

namespace korvex {

inline constexpr const char* kLockDirectory = "/var/lock";

// "LCK..ttyUSB0" for /dev/ttyUSB0 and for every other name of that device (a link such as
// /dev/serial/by-id/... is followed to the device itself).
std::string lockFileName(const std::string& devicePath);

// The lock's text for a process: "      1234\n".
std::string lockText(pid_t pid);

// The process id a lock's text holds; nothing when it holds none.
std::optional<pid_t> lockHolder(const std::string& text);

// The lock this run made for its port; it removes the file when it goes away, if the file still
// holds this process's id. Empty where the port needed no lock of its own or could have none.
class PortLock {
 public:
  PortLock() = default;
  PortLock(PortLock&& other) noexcept;
  PortLock& operator=(PortLock&& other) noexcept;
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;
  ~PortLock();

  // The lock file this run holds; empty when it holds none.
  const std::string& path() const { return path_; }

 private:
  friend struct PortLocking;
  explicit PortLock(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// The answer for one port: busy (and why), or free to use, with the lock this run made.
struct PortLocking {
  bool busy = false;
  std::string reason;  // for a busy port: "locked by process 1234"
  PortLock lock;

  // Looks for the device's lock in `directory`: a lock of a living process other than this one
  // or one of its ancestors makes the port busy; the lock of a process that no longer lives is
  // removed; an ancestor's lock (the mailer that started this run holds its line) is
  // permission, left alone. Without a lock, one is made for the run. A directory that cannot be
  // written gives no lock and no failure. Raises HostFailure when no descriptor is free.
  static PortLocking take(const std::string& devicePath, const std::string& directory);
};

}  // namespace korvex
