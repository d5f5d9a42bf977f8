#pragma once

// What the log-file tests share: a scratch directory, files, and a clock; the pipes and forked
// processes that act as the other programs on the same log come from the support library.

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "support/child_process.h"
#include "support/error_of.h"
#include "support/pipes.h"
#include "text/run_error.h"

namespace korvex::logtest {

// A forked process that failed in a way that is no error number.
inline constexpr int kUnexpected = 1;

using support::ChildProcess;
using support::errorOf;
using support::Pipe;

class TempDirectory {
 public:
  TempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvex-log-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  std::string path() const { return path_.string(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
