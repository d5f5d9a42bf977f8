#pragma once

// What the log-file tests share: a scratch directory, files, and a clock; the pipes and forked
// processes that act as the other programs on the same log come from the support library.

#include <functional>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "support/child_process.h"
#include "support/error_of.h"
#include "support/pipes.h"
#include "support/temp_dir.h"
#include "text/run_error.h"

namespace korvex::logtest {

// A forked process that failed in a way that is no error number.
inline constexpr int kUnexpected = 1;

using support::ChildProcess;
using support::errorOf;
using support::Pipe;

// The support library's scratch directory and whole-file reads and writes, by the names these
// tests use.
using TempDirectory = support::TempDir;
inline std::string readFile(const std::string& path) {
  return support::readFileBytes(path);
}
inline void writeFile(const std::string& path, const std::string& bytes) {
  support::writeFileBytes(path, bytes);
}

// A clock for the lock waits on which time passes only by sleeping, and at once: a wait of
// 5 seconds costs nothing. `onSleep` runs at each sleep, after the time has moved on, for
// instance to let another program's lock go.
class SleepCountingClock : public Clock {
 public:
  std::int32_t timeOfDay() override { return 0; }
  Millis elapsed() override { return now_; }
  void sleepFor(Millis span) override {
    now_ += span;
    sleeps.push_back(span);
    if (onSleep) onSleep();
  }

  std::vector<Millis> sleeps;
  std::function<void()> onSleep;

 private:
  Millis now_{0};
};

}  // namespace korvex::logtest
