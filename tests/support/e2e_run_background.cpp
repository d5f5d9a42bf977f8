// Background runs: the child is started like the harness starts its runs, a thread of the test
// reads its output meanwhile, and its end is taken with wait4() for the CPU time.

#include "support/e2e_run_background.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <system_error>
#include <tuple>

extern char** environ;

namespace korvex::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view cursorQuery = "\x1b[6n";
constexpr unsigned short terminalRows = 25;
constexpr unsigned short terminalColumns = 80;

[[noreturn]] void fail(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::ceil<Millis>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(left, 0));
}

std::vector<std::string> environmentWith(const Environment& extra) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    auto name = text.substr(0, text.find('='));
    bool replaced = std::any_of(extra.begin(), extra.end(),
                                [name](const auto& variable) { return variable.first == name; });
    if (!replaced) entries.emplace_back(text);
  }
  for (const auto& [name, value] : extra) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The master of a new 80x25 pseudo-terminal and its slave, opened for the child.
std::pair<int, int> openTerminal() {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) fail("posix_openpt");
  winsize size{terminalRows, terminalColumns, 0, 0};
  if (::grantpt(master) < 0 || ::unlockpt(master) < 0 || ::ioctl(master, TIOCSWINSZ, &size) < 0) {
    ::close(master);
    fail("set up the terminal");
  }
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave < 0) {
    ::close(master);
    fail("open the terminal's slave");
  }
  return {master, slave};
}

std::pair<int, int> openPipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) < 0) fail("pipe2");
  return {ends[0], ends[1]};
}

// Waits for the child's end; its status and resource use, or nothing after the time-out.
std::optional<std::pair<int, rusage>> waitWithUsage(pid_t pid, Clock::time_point deadline) {
  int exitEvent = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  std::optional<std::pair<int, rusage>> ended;
  while (true) {
    int status = 0;
    rusage usage{};
    pid_t done = ::wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) {
      ended.emplace(status, usage);
      break;
    }
    if ((done < 0 && errno != EINTR) || Clock::now() >= deadline) break;
    pollfd entry{exitEvent, POLLIN, 0};
    ::poll(exitEvent >= 0 ? &entry : nullptr, exitEvent >= 0 ? 1 : 0,
           std::min(msLeft(deadline), exitEvent >= 0 ? 100 : 10));
  }
  if (exitEvent >= 0) ::close(exitEvent);
  return ended;
}

std::chrono::microseconds cpuTimeOf(const rusage& usage) {
  auto of = [](const timeval& time) {
    return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
  };
  return of(usage.ru_utime) + of(usage.ru_stime);
}

}  // namespace

BackgroundRun::BackgroundRun(const std::string& binary, const std::vector<std::string>& args,
                             const Environment& extraEnv, OutputMode mode,
                             const RunOptions& options)
    : options_(options), mode_(mode) {
  std::vector<std::string> argvTexts{binary};
  argvTexts.insert(argvTexts.end(), args.begin(), args.end());
  std::vector<std::string> envTexts = environmentWith(extraEnv);
  std::vector<char*> argv = pointersTo(argvTexts);
  std::vector<char*> envp = pointersTo(envTexts);

  int childOutput = -1;
  int childErrors = -1;
  if (mode == OutputMode::terminal) {
    std::tie(output_, childOutput) = openTerminal();
    childErrors = childOutput;
  } else {
    std::tie(errors_, childErrors) = openPipe();
    if (mode == OutputMode::plain) {
      std::tie(output_, childOutput) = openPipe();
    } else {
      childOutput =
          ::open(scratch_.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (childOutput < 0) fail("create the output file");
    }
  }

  deadline_ = Clock::now() + options_.timeout;
  pid_ = ::fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) {
    if (mode == OutputMode::terminal) {
      ::setsid();
      ::ioctl(childOutput, TIOCSCTTY, 0);
    }
    int nothing = ::open("/dev/null", O_RDONLY);
    ::dup2(nothing, STDIN_FILENO);
    ::dup2(childOutput, STDOUT_FILENO);
    ::dup2(childErrors, STDERR_FILENO);
    if (!options_.workingDirectory.empty() && ::chdir(options_.workingDirectory.c_str()) < 0) {
      ::_exit(126);
    }
    ::execve(binary.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(childOutput);
  if (childErrors != childOutput) ::close(childErrors);
  collector_ = std::thread([this] { collect(); });
}

BackgroundRun::~BackgroundRun() {
  if (!finished_) {
    ::kill(pid_, SIGKILL);
    if (collector_.joinable()) collector_.join();
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (output_ >= 0) ::close(output_);
  if (errors_ >= 0) ::close(errors_);
}

void BackgroundRun::signal(int number) {
  if (!finished_) ::kill(pid_, number);
}

// Reads both streams until they end or the deadline passes, answering cursor queries.
void BackgroundRun::collect() {
  std::size_t scanned = 0;
  bool outputOpen = output_ >= 0;
  bool errorsOpen = errors_ >= 0;
  while (outputOpen || errorsOpen) {
    std::array<pollfd, 2> watched{
        {{outputOpen ? output_ : -1, POLLIN, 0}, {errorsOpen ? errors_ : -1, POLLIN, 0}}};
    int left = msLeft(deadline_);
    if (left <= 0) return;
    if (::poll(watched.data(), watched.size(), left) < 0 && errno != EINTR) return;
    for (std::size_t index = 0; index < watched.size(); ++index) {
      if (watched[index].revents == 0) continue;
      std::string& sink = index == 0 ? result_.output : result_.errorOutput;
      char chunk[4096];
      ssize_t count = ::read(watched[index].fd, chunk, sizeof chunk);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) {
        (index == 0 ? outputOpen : errorsOpen) = false;
        continue;
      }
      sink.append(chunk, static_cast<std::size_t>(count));
      if (mode_ != OutputMode::terminal || index != 0) continue;
      std::size_t found;
      while ((found = sink.find(cursorQuery, scanned)) != std::string::npos) {
        scanned = found + cursorQuery.size();
        ++result_.cursorQueries;
        if (!options_.answerCursorQueries) continue;
        char answer[32];
        int length = std::snprintf(answer, sizeof answer, "\x1b[%d;%dR", options_.cursorRow,
                                   options_.cursorColumn);
        (void)!::write(output_, answer, static_cast<std::size_t>(length));
      }
      scanned = std::max(scanned, sink.size() - std::min(sink.size(), cursorQuery.size() - 1));
    }
  }
  collectedInTime_ = true;
}

BackgroundResult BackgroundRun::finish() {
  if (finished_) return result_;
  collector_.join();
  auto ended = collectedInTime_ ? waitWithUsage(pid_, deadline_) : std::nullopt;
  if (!ended) {
    result_.timedOut = true;
    ::kill(pid_, SIGKILL);
    int status = 0;
    rusage usage{};
    ::wait4(pid_, &status, 0, &usage);
    ended.emplace(status, usage);
    ADD_FAILURE() << "the background run did not end within " << options_.timeout.count() << " ms";
  }
  finished_ = true;
  if (mode_ == OutputMode::file) result_.output = readFileBytes(scratch_.file("stdout"));
  auto [status, usage] = *ended;
  result_.exitCode = exitCodeOf(status);
  result_.signalled = WIFSIGNALED(status);
  result_.signal = result_.signalled ? WTERMSIG(status) : 0;
  result_.cpuTime = cpuTimeOf(usage);
  return result_;
}

}  // namespace korvex::e2e
