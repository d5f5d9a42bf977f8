#pragma once

// Starting programs from a test or a benchmark and waiting for their end: the arguments and the
// environment built before fork() (so that the child allocates nothing), the child's standard
// streams and working directory, and waits that sleep until the child ends.

#include <sys/types.h>

#include <chrono>
#include <functional>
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
// terminal it makes its controlling terminal in a session of its own (-1: none), the directory
// it starts in (empty: the caller's) and its standard input (-1: /dev/null).
struct ChildSetup {
  int output = -1;
  int errors = -1;
  int controllingTerminal = -1;
  std::string workingDirectory{};
  int input = -1;
};

// Starts the program in a new process. In the child, a working directory that cannot be entered
// is exit code 126 and a program that cannot be run 127. Throws std::system_error when no process
// can be made.
pid_t startChild(ExecArguments& call, const ChildSetup& setup);

// A child's wait status, the CPU time it used and its peak resident set, as wait4() reports them.
struct ChildEnd {
  int waitStatus = 0;
  std::chrono::microseconds userTime{0};
  std::chrono::microseconds systemTime{0};
  long maxResidentKilobytes = 0;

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

// A process of the test's own, ended by its pid: a forked copy of the test that runs a function,
// or a program. Whatever still runs when the object goes is waited for (a forked body is part of
// the test) up to a bound of a minute, then killed.
class ChildProcess {
 public:
  // Forks and runs `body` in the child, which exits with its result, the number of a RunError it
  // raises, or 1 for any other exception. Throws std::system_error when no process can be made.
  explicit ChildProcess(const std::function<int()>& body);
  // Starts the program as startChild() does.
  ChildProcess(ExecArguments& call, const ChildSetup& setup);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Waits for the end: the exit status, or 1000 + the signal that ended it, so that no exit
  // status is taken for a signal.
  int wait();
  // The wait status once the child has ended, or nothing when `timeout` passed first (the child
  // is left as it is).
  std::optional<int> waitStatus(Millis timeout);
  // Sends `signal` and waits up to `grace` for the end, then kills it: the wait status.
  int stop(int signal, Millis grace);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

}  // namespace korvex::support
