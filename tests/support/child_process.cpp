/*
 * Forks children, either to execute a program or to run a function of the caller's, and collects
 * their ends with wait4(). What execve() needs is built in ExecArguments before fork(), and
 * becomeChild() then just arranges session, streams and directory. The free functions keep no
 * record of a child: once one of them has reaped a pid, that pid must not be waited for or killed
 * again. ChildProcess adds the record by keeping the wait status in status_, which is consulted
 * before the pid is signalled or waited for.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

#include "host/unique_fd.h"
#include "support/system_failure.h"
#include "text/run_error.h"

extern char** environ;

namespace korvex::support {
namespace {

// How long a child still running when its owner goes has to end.
constexpr Millis lastPatience{60'000};
// A forked body's exit status for an exception that is no RunError.
constexpr int unexpectedFailure = 1;

// Without a pidfd the wait looks now and then; with one, this only bounds a missed event.
constexpr Millis recheckInterval{100};
constexpr Millis recheckWithoutPidfd{10};

// The caller's environment with `extra` added; `extra` replaces variables of the same name.
std::vector<std::string> environmentWith(const Environment& extra) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    // "PATH=/bin" gives "PATH"; an entry without '=' counts as a name in full, since substr() then
    // takes the whole text.
    auto name = text.substr(0, text.find('='));
    bool replaced = std::any_of(extra.begin(), extra.end(),
                                [name](const auto& variable) { return variable.first == name; });
    if (!replaced) entries.emplace_back(text);
  }
  for (const auto& [name, value] : extra) entries.push_back(name + "=" + value);
  return entries;
}

// The texts' data as a null-terminated array for execve(); valid while `texts` is unchanged.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

std::chrono::microseconds spanOf(const timeval& time) {
  return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
}

ChildEnd endOf(int waitStatus, const rusage& usage) {
  return {waitStatus, spanOf(usage.ru_utime), spanOf(usage.ru_stime), usage.ru_maxrss};
}

// The child's side after fork(): only async-signal-safe calls.
[[noreturn]] void becomeChild(ExecArguments& call, const ChildSetup& setup) {
  // TIOCSCTTY works for a session leader that has no controlling terminal yet, so setsid() must
  // come first.
  if (setup.controllingTerminal >= 0) {
    ::setsid();
    ::ioctl(setup.controllingTerminal, TIOCSCTTY, 0);
  }
  if (setup.input >= 0) {
    ::dup2(setup.input, STDIN_FILENO);
  } else {
    ::dup2(::open("/dev/null", O_RDONLY), STDIN_FILENO);
  }
  if (setup.output >= 0) ::dup2(setup.output, STDOUT_FILENO);
  if (setup.errors >= 0) ::dup2(setup.errors, STDERR_FILENO);
  // The directory changes before execve(), so a relative path to the binary is resolved from the
  // new directory.
  if (!setup.workingDirectory.empty() && ::chdir(setup.workingDirectory.c_str()) < 0) {
    ::_exit(126);
  }
  ::execve(call.binary(), call.argv(), call.envp());
  ::_exit(127);
}

}  // namespace

ExecArguments::ExecArguments(const std::string& binary, const std::vector<std::string>& args,
                             const Environment& extraEnv)
    : argvTexts_{binary}, envTexts_(environmentWith(extraEnv)) {
  // The texts must be complete before pointersTo() runs: a later insertion could move the strings
  // and leave argv_ dangling. A copied object would have the same trouble, its pointers leading
  // into the source's strings.
  argvTexts_.insert(argvTexts_.end(), args.begin(), args.end());
  argv_ = pointersTo(argvTexts_);
  envp_ = pointersTo(envTexts_);
}

pid_t startChild(ExecArguments& call, const ChildSetup& setup) {
  pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) becomeChild(call, setup);
  return pid;
}

int exitCodeOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  // A child ended by SIGKILL (9) gives 137.
  if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
  return -1;
}

std::optional<ChildEnd> waitForChildEnd(pid_t pid, SteadyClock::time_point deadline) {
  UniqueFd exitEvent(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  while (true) {
    int status = 0;
    rusage usage{};
    // WNOHANG returns 0 while the child runs. Asking before looking at the clock means that a
    // child which has already ended is collected even when the deadline has passed.
    pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) return endOf(status, usage);
    // An error such as ECHILD ends the wait with nothing, just as the deadline does; an
    // interrupted call is tried again.
    if ((done < 0 && errno != EINTR) || SteadyClock::now() >= deadline) return std::nullopt;
    if (exitEvent) {
      pollfd entry{exitEvent.get(), POLLIN, 0};
      ::poll(&entry, 1, pollTimeoutUntil(deadline, recheckInterval));
    } else {
      ::poll(nullptr, 0, pollTimeoutUntil(deadline, recheckWithoutPidfd));
    }
  }
}

std::optional<int> waitForChild(pid_t pid, Millis timeout) {
  auto end = waitForChildEnd(pid, SteadyClock::now() + timeout);
  if (!end) return std::nullopt;
  return end->waitStatus;
}

ChildEnd killChild(pid_t pid) {
  ::kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  // This wait has no time-out, since SIGKILL cannot be caught or ignored. If the child had ended
  // before the signal, the status tells of that earlier end.
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  return endOf(status, usage);
}

ChildProcess::ChildProcess(const std::function<int()>& body) : pid_(::fork()) {
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    int status = unexpectedFailure;
    // An exception must not leave this block, or the child would go on in its copy of the test's
    // stack. _exit() skips exit handlers and the flushing of stdio buffers inherited from the
    // parent, so `body` has to flush what it writes through stdio.
    try {
      status = body();
    } catch (const RunError& failure) {
      status = failure.number();
    } catch (...) {
    }
    ::_exit(status);
  }
}

ChildProcess::ChildProcess(ExecArguments& call, const ChildSetup& setup)
    : pid_(startChild(call, setup)) {}

ChildProcess::~ChildProcess() {
  if (!status_ && !waitStatus(lastPatience)) status_ = killChild(pid_).waitStatus;
}

std::optional<int> ChildProcess::waitStatus(Millis timeout) {
  // Reaping frees the pid, so the status is kept and later calls answer from it.
  if (!status_) status_ = waitForChild(pid_, timeout);
  return status_;
}

int ChildProcess::wait() {
  std::optional<int> status = waitStatus(lastPatience);
  if (!status) status = stop(SIGKILL, lastPatience);
  // Exit status 3 gives 3, while an end by SIGKILL gives 1009.
  return WIFEXITED(*status) ? WEXITSTATUS(*status) : 1000 + WTERMSIG(*status);
}

int ChildProcess::stop(int signal, Millis grace) {
  // After the child is reaped the kernel may give its pid to another process, so a signal is sent
  // just while no status is known.
  if (!status_) {
    ::kill(pid_, signal);
    if (!waitStatus(grace)) status_ = killChild(pid_).waitStatus;
  }
  return *status_;
}

}  // namespace korvex::support
