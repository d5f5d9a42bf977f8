#pragma once

// Another program holding a lock on a file: flock(1), as a sysop's batch file that rotates the
// log runs it, holding the lock until the test lets it go.

#include <string>

#include "support/child_process.h"
#include "support/pipes.h"

namespace korvex::support {

// Where the tests find flock(1); a test that needs it skips where it is missing.
inline constexpr const char* flockCommand = "/usr/bin/flock";

enum class LockMode { shared, exclusive };

class LockHolder {
 public:
  // Starts `flock -x|-s PATH -c 'echo held; exec cat'` and waits until it holds the lock or
  // `within` passed. flock(1) creates a file that is missing. Throws std::system_error when it
  // cannot be started.
  explicit LockHolder(const std::string& path, LockMode mode = LockMode::exclusive,
                      Millis within = Millis(20'000));
  ~LockHolder() { release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool held() const { return held_; }
  // Lets the lock go (its `cat` ends at the end of its input) and gives flock's exit code; the
  // lock is free once this returns.
  int release();

 private:
  Pipe input_;
  Pipe output_;
  ChildProcess flock_;
  bool held_ = false;
  int exitCode_ = -1;
};

}  // namespace korvex::support
