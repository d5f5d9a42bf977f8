#pragma once

// A program run in the background under the harness's rules (pipes, a file or a controlling
// terminal of its own that answers cursor position queries; the whole run bounded), so that a
// test can act while it runs: signal it, play the modem on a line of the test's own, or start
// several at once. Its end also tells the CPU time it used.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host/unique_fd.h"
#include "support/e2e_harness.h"

namespace korvex::e2e {

struct BackgroundResult : RunResult {
  // User and system time together, as wait4() reports them.
  std::chrono::microseconds cpuTime{0};
};

class BackgroundRun {
 public:
  BackgroundRun(const std::string& binary, const std::vector<std::string>& args,
                const Environment& extraEnv = {}, OutputMode mode = OutputMode::plain,
                const RunOptions& options = {});
  // A run still going is killed.
  ~BackgroundRun();
  BackgroundRun(const BackgroundRun&) = delete;
  BackgroundRun& operator=(const BackgroundRun&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int number);
  // Output seen so far is not available before the end; this waits for it, within the run's
  // time-out. A run beyond the time-out is killed and fails the current test.
  BackgroundResult finish();

 private:
  void collect();

  RunOptions options_;
  OutputMode mode_;
  TempDir scratch_;
  std::chrono::steady_clock::time_point deadline_;
  pid_t pid_ = -1;
  UniqueFd output_;
  UniqueFd errors_;
  bool finished_ = false;
  bool collectedInTime_ = false;
  std::thread collector_;
  BackgroundResult result_;
};

}  // namespace korvex::e2e
