// Background runs: the child is started like the harness starts its runs, a thread of the test
// reads its output meanwhile, and its end is taken with wait4() for the CPU time.

#include "support/e2e_run_background.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

#include "support/e2e_spawn.h"

namespace korvex::e2e {

using support::SteadyClock;

BackgroundRun::BackgroundRun(const std::string& binary, const std::vector<std::string>& args,
                             const Environment& extraEnv, OutputMode mode,
                             const RunOptions& options)
    : options_(options), mode_(mode) {
  support::ExecArguments call(binary, args, extraEnv);
  ChildStreams streams = openChildStreams(mode, scratch_.file("stdout"), options_.workingDirectory);
  output_ = std::move(streams.output);
  errors_ = std::move(streams.errors);

  // The deadline is set before the thread starts, since collect() and later finish() both measure
  // against it.
  deadline_ = SteadyClock::now() + options_.timeout;
  pid_ = support::startChild(call, streams.setup);
  // With these copies left open, the pipes would not end when the child does, and the collector
  // would read on until the deadline.
  streams.childOutput.reset();
  streams.childErrors.reset();
  // The thread comes last because it uses the descriptors, the deadline and the options without a
  // lock.
  collector_ = std::thread([this] { collect(); });
}

BackgroundRun::~BackgroundRun() {
  if (!finished_) {
    ::kill(pid_, SIGKILL);
    // The kill comes before the join so that the closing streams let the collector return early;
    // the thread must be joined before its members are destroyed.
    if (collector_.joinable()) collector_.join();
    support::killChild(pid_);
  }
}

void BackgroundRun::signal(int number) {
  // After finish() the child has been reaped and its number may belong to another process, so
  // nothing is sent.
  if (!finished_) ::kill(pid_, number);
}

// Reads both streams until they end or the deadline passes, answering cursor queries.
void BackgroundRun::collect() {
  std::size_t scanned = 0;
  bool outputOpen = static_cast<bool>(output_);
  bool errorsOpen = static_cast<bool>(errors_);
  while (outputOpen || errorsOpen) {
    // poll() ignores an entry with descriptor -1, so a stream that has ended no longer wakes the
    // loop.
    std::array<pollfd, 2> watched{{{outputOpen ? output_.get() : -1, POLLIN, 0},
                                   {errorsOpen ? errors_.get() : -1, POLLIN, 0}}};
    if (SteadyClock::now() >= deadline_) return;
    if (::poll(watched.data(), watched.size(), support::pollTimeoutUntil(deadline_)) < 0 &&
        errno != EINTR) {
      // Leaving here or at the deadline keeps collectedInTime_ false, and finish() then kills the
      // child.
      return;
    }
    for (std::size_t index = 0; index < watched.size(); ++index) {
      if (watched[index].revents == 0) continue;
      std::string& sink = index == 0 ? result_.output : result_.errorOutput;
      char chunk[4096];
      ssize_t count = ::read(watched[index].fd, chunk, sizeof chunk);
      if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (count <= 0) {
        (index == 0 ? outputOpen : errorsOpen) = false;
        continue;
      }
      sink.append(chunk, static_cast<std::size_t>(count));
      if (mode_ != OutputMode::terminal || index != 0) continue;
      // A run that the test has signalled may be gone before its answer: no fault here.
      answerCursorQueries(result_, scanned, output_.get(), options_);
    }
  }
  // Reached when both streams have ended; finish() reads the flag after the join, which orders the
  // two threads.
  collectedInTime_ = true;
}

BackgroundResult BackgroundRun::finish() {
  // A second call gets the stored result, as the thread can be joined and the child reaped just
  // once.
  if (finished_) return result_;
  // Until the join returns, result_ belongs to the collector thread.
  collector_.join();
  auto ended = collectedInTime_ ? support::waitForChildEnd(pid_, deadline_) : std::nullopt;
  if (!ended) {
    result_.timedOut = true;
    ended = support::killChild(pid_);
    ADD_FAILURE() << "the background run did not end within " << options_.timeout.count() << " ms";
  }
  finished_ = true;
  if (mode_ == OutputMode::file) result_.output = readFileBytes(scratch_.file("stdout"));
  result_.exitCode = exitCodeOf(ended->waitStatus);
  result_.signalled = WIFSIGNALED(ended->waitStatus);
  result_.signal = result_.signalled ? WTERMSIG(ended->waitStatus) : 0;
  result_.cpuTime = ended->cpuTime();
  return result_;
}

}  // namespace korvex::e2e
