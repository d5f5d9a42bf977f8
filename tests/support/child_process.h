#pragma once

// Starting programs from a test or a benchmark and waiting for their end: the arguments and the
// environment built before fork() (so that the child allocates nothing), the child's standard
// streams and working directory, and waits that sleep until the child ends.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/deadline.h"

namespace korvex::support {

// Variables to set for a child; each replaces one of the same name in the caller's environment.
using Environment = std::vector<std::pair<std::string, std::string>>;

// execve()'s arrays for `binary` run with `args` and the caller's environment plus `extraEnv`.
class ExecArguments {
 public:
  ExecArguments(const std::string& binary, const std::vector<std::string>& args,
                const Environment& extraEnv = {});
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

// Where the child's standard output and standard error go (-1: where the caller's go), the
// terminal it makes its controlling terminal in a session of its own (-1: none), and the
// directory it starts in (empty: the caller's). Its standard input is always /dev/null.
struct ChildSetup {
  int output = -1;
  int errors = -1;
  int controllingTerminal = -1;
  std::string workingDirectory{};
};

// Starts the program in a new process. In the child, a working directory that cannot be entered
// is exit code 126 and a program that cannot be run 127. Throws std::system_error when no process
// can be made.
pid_t startChild(ExecArguments& call, const ChildSetup& setup);

// A child's wait status and the CPU time it used, as wait4() reports them.
struct ChildEnd {
  int waitStatus = 0;
  std::chrono::microseconds userTime{0};
  std::chrono::microseconds systemTime{0};

  std::chrono::microseconds cpuTime() const { return userTime + systemTime; }
};

// The exit code a shell would show for a wait status: the exit status, or 128 + signal.
int exitCodeOf(int waitStatus);

// Waits for a child's end (a pidfd makes it a poll() event); nothing when the deadline passed
// first, and the child is left as it is.
std::optional<ChildEnd> waitForChildEnd(pid_t pid, SteadyClock::time_point deadline);
// The same for a time-out, giving the wait status alone.
std::optional<int> waitForChild(pid_t pid, Millis timeout);
// Kills the child with SIGKILL and takes its end.
ChildEnd killChild(pid_t pid);

}  // namespace korvex::support
