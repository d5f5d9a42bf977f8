#pragma once

// Serial port locks as the host's serial programs keep them (getty, dialers, terminal
// programs): files LCK..NAME in the lock directory, holding the holder's process id as ten
// characters, right-aligned, and a line end. A line goes by several names: the path it was
// given by and the device that path finally resolves to, each as the path below /dev/ with
// every "/" turned into "_" (LCK..ttyS0, LCK..pts_7, as lockdev, minicom and picocom name them)
// and as its last component alone (LCK..modem, LCK..7, as Taylor UUCP's cu names them).

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace korvex {

inline constexpr const char* kLockDirectory = "/var/lock";

// "LCK..ttyUSB0" for /dev/ttyUSB0: the path below /dev/ with "/" as "_" (outside /dev the whole
// path without its leading "/").
std::string lockFileName(const std::string& devicePath);

// Every lock name of the line, each once: those of the path as given, then those of the device
// it resolves to (the links between do not count).
std::vector<std::string> lockFileNames(const std::string& devicePath);

// The lock's text for a process: "      1234\n".
std::string lockText(pid_t pid);

// The process id that leads a lock's text after blanks, whatever follows it (minicom writes
// its name and user after it); nothing when the text does not begin with one.
std::optional<pid_t> lockHolder(const std::string& text);

// The locks this run made for its port; it removes each file when it goes away, if the name
// still names the file this run made. Empty where the port needed no lock of its own or could
// have none.
class PortLock {
 public:
  PortLock() = default;
  PortLock(PortLock&& other) noexcept;
  PortLock& operator=(PortLock&& other) noexcept;
  PortLock(const PortLock&) = delete;
  PortLock& operator=(const PortLock&) = delete;
  ~PortLock();

  // The lock files this run holds; empty when it holds none.
  std::vector<std::string> paths() const;
  bool empty() const { return files_.empty(); }

 private:
  friend struct PortLocking;
  struct File {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
  };
  void release();
  std::vector<File> files_;
};

// The answer for one port: busy (and why), the caller's own (an ancestor holds its lock), or
// free to use, with the locks this run made.
struct PortLocking {
  bool busy = false;
  std::string reason;        // for a busy port: "locked by process 1234"
  bool callersLine = false;  // an ancestor's lock stands: the line is the caller's to use
  PortLock lock;

  // Looks for the line's locks in `directory` under each of its names: a lock of a living
  // process other than this one or one of its ancestors makes the port busy, as does a lock
  // that is no regular file or one without a process id younger than 10 seconds; a stale lock
  // is removed while the name still names the file that was read; an ancestor's lock is
  // permission, left alone. Otherwise a lock is made under each name. A directory that cannot
  // be written gives no lock and no failure. Raises HostFailure when no descriptor is free.
  static PortLocking take(const std::string& devicePath, const std::string& directory);
};

}  // namespace korvex
