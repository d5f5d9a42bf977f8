// Background runs: the child is started like the harness starts its runs, a thread of the test
// reads its output meanwhile, and its end is taken with wait4() for the CPU time.

#include "support/e2e_run_background.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "support/e2e_spawn.h"

namespace korvex::e2e {
namespace {

using Clock = std::chrono::steady_clock;

int msLeft(Clock::time_point deadline) {
  auto left = std::chrono::ceil<Millis>(deadline - Clock::now()).count();
  return static_cast<int>(std::max<long long>(left, 0));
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
  ExecArguments call(binary, args, extraEnv);
  ChildStreams streams = openChildStreams(mode, scratch_.file("stdout"));
  output_ = streams.output.release();
  errors_ = streams.errors.release();

  deadline_ = Clock::now() + options_.timeout;
  pid_ = ::fork();
  if (pid_ < 0) fail("fork");
  if (pid_ == 0) becomeChild(streams.ends, call, options_.workingDirectory);
  streams.childOutput.reset();
  streams.childErrors.reset();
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
      // A run that the test has signalled may be gone before its answer: no fault here.
      answerCursorQueries(result_, scanned, output_, options_);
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
