#pragma once

// What the harness's runs share for starting a child: descriptors, execve()'s arrays, the
// child's standard streams (pipes, a file or a pseudo-terminal of its own) and its side after
// fork().

#include <unistd.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "support/e2e_harness.h"

namespace korvex::e2e {

// The size of the pseudo-terminal a terminal run gets.
inline constexpr unsigned short terminalRows = 25;
inline constexpr unsigned short terminalColumns = 80;

// Throws std::system_error for the current errno, naming what failed.
[[noreturn]] void fail(const std::string& what);

// Owns a descriptor and closes it.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Gives the descriptor up without closing it.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// execve()'s arrays for `binary` run with `args` and the environment plus `extraEnv`, built
// before fork() so that the child allocates nothing.
class ExecArguments {
 public:
  ExecArguments(const std::string& binary, const std::vector<std::string>& args,
                const Environment& extraEnv);
  ExecArguments(const ExecArguments&) = delete;
  ExecArguments& operator=(const ExecArguments&) = delete;

  const char* binary() const { return argvTexts_.front().c_str(); }
  char** argv() { return argv_.data(); }
  char** envp() { return envp_.data(); }

 private:
  std::vector<std::string> argvTexts_;
  std::vector<std::string> envTexts_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

// The child's descriptors: its standard output, its standard error, and the terminal it makes
// its controlling terminal (-1 for none).
struct ChildEnds {
  int output = -1;
  int errors = -1;
  int controllingTerminal = -1;
};

// Both sides of a run's standard output and standard error. The test reads `output` (the
// terminal's master or a pipe; none when the child writes to a file) and `errors` (a pipe; none
// on a terminal); `childOutput` and `childErrors` hold what `ends` names until the fork.
struct ChildStreams {
  Fd output;
  Fd errors;
  Fd childOutput;
  Fd childErrors;
  ChildEnds ends;
};
// In file mode the child's standard output is `outputFile`, created or emptied.
ChildStreams openChildStreams(OutputMode mode, const std::string& outputFile);

// Counts the cursor position queries in `result.output` from `scanned` on and, unless `options`
// say not to, answers each on `terminal`; false when an answer could not be written. `scanned`
// moves past what was looked at, short of a query that may be only partly there.
bool answerCursorQueries(RunResult& result, std::size_t& scanned, int terminal,
                         const RunOptions& options);

// The child's side after fork(): standard input from /dev/null, `ends` in place, then execve();
// exit code 126 when the working directory cannot be entered, 127 when execve() fails.
[[noreturn]] void becomeChild(const ChildEnds& ends, ExecArguments& call,
                              const std::string& workingDirectory);

}  // namespace korvex::e2e
