#pragma once

// What the log-file tests share: a scratch directory, pipes, and forked processes that act as
// the other programs on the same log (a mailer, a second KORVEX, a lock holder).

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
#include "support/error_of.h"
#include "text/run_error.h"

namespace korvex::logtest {

// A forked process that failed in a way that is no error number.
inline constexpr int kUnexpected = 1;

using support::errorOf;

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

class Pipe {
 public:
  Pipe() {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
  }
  ~Pipe() {
    closeRead();
    closeWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  int readEnd() const { return readEnd_; }
  int writeEnd() const { return writeEnd_; }
  void closeRead() { closeEnd(readEnd_); }
  void closeWrite() { closeEnd(writeEnd_); }

  // True when a byte came within the time-out; false on end of file or time-out.
  bool awaitByte(int timeoutMillis = 20'000) {
    struct pollfd watch {
      readEnd_, POLLIN, 0
    };
    if (poll(&watch, 1, timeoutMillis) != 1) return false;
    char byte = 0;
    return ::read(readEnd_, &byte, 1) == 1;
  }
  // Blocks until every write end is closed (or a byte comes).
  void awaitClose() {
    char byte = 0;
    while (::read(readEnd_, &byte, 1) < 0 && errno == EINTR) {
    }
  }
  void signal() { (void)!::write(writeEnd_, "!", 1); }

 private:
  static void closeEnd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  int readEnd_ = -1;
  int writeEnd_ = -1;
};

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

// Runs `body` in a forked process; its result, or the number of a RunError it raises, is the
// exit status. The destructor waits for it.
class ChildProcess {
 public:
  explicit ChildProcess(const std::function<int()>& body) {
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      int status = kUnexpected;
      try {
        status = body();
      } catch (const RunError& failure) {
        status = failure.number();
      } catch (...) {
      }
      _exit(status);
    }
  }
  ~ChildProcess() {
    if (pid_ > 0) wait();
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The exit status, or 1000 + the signal that ended it.
  int wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace korvex::logtest
