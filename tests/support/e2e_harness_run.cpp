// Running a program under the harness: on pipes, a file or a controlling terminal of its own.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "support/e2e_harness.h"
#include "support/e2e_spawn.h"

namespace korvex::e2e {
namespace {

using support::SteadyClock;

// Reads both streams until they end (the child and everything it started closed them) or the
// deadline passes; false for the deadline.
bool collect(RunResult& result, UniqueFd& output, UniqueFd& errors, const RunOptions& options,
             bool terminal, SteadyClock::time_point deadline) {
  // The offset lives across reads, so a cursor query split between two chunks is still found and
  // none is counted twice.
  std::size_t scanned = 0;
  while (output || errors) {
    std::array<pollfd, 2> watched{{{output.get(), POLLIN, 0}, {errors.get(), POLLIN, 0}}};
    if (SteadyClock::now() >= deadline) return false;
    // An interrupted poll() leaves every revents at zero, so the loop below does nothing and the
    // next round checks the deadline again.
    if (::poll(watched.data(), watched.size(), support::pollTimeoutUntil(deadline)) < 0 &&
        errno != EINTR) {
      fail("poll");
    }
    for (std::size_t index = 0; index < watched.size(); ++index) {
      if (watched[index].revents == 0) continue;
      UniqueFd& stream = index == 0 ? output : errors;
      std::string& sink = index == 0 ? result.output : result.errorOutput;
      char chunk[4096];
      ssize_t count = ::read(stream.get(), chunk, sizeof chunk);
      if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      // Zero is the end of a pipe. The master of a pseudo-terminal reports EIO instead once the
      // slave is closed, so an error ends the stream too.
      if (count <= 0) {
        stream.reset();
        continue;
      }
      sink.append(chunk, static_cast<std::size_t>(count));
      if (terminal && index == 0 && !answerCursorQueries(result, scanned, output.get(), options)) {
        ADD_FAILURE() << "could not answer the cursor position query";
      }
    }
  }
  return true;
}

}  // namespace

RunOptions inDirectory(const TempDir& dir, Millis timeout) {
  RunOptions options;
  options.workingDirectory = dir.path();
  options.timeout = timeout;
  return options;
}

RunResult runProgram(const std::string& binary, const std::vector<std::string>& args,
                     const Environment& extraEnv, OutputMode mode, const RunOptions& options) {
  support::ExecArguments call(binary, args, withConsoleDefaults(extraEnv));
  RunResult result;
  TempDir scratch;
  const std::string outputFile = scratch.file("stdout");
  ChildStreams streams = openChildStreams(mode, outputFile, options.workingDirectory);

  // One deadline bounds both the reading and the wait for the child's end.
  const auto deadline = SteadyClock::now() + options.timeout;
  pid_t pid = support::startChild(call, streams.setup);
  // The test's own copies of the child's ends must go before reading starts; a write end left open
  // here would keep the pipe from ending, and collect() would run into the deadline.
  streams.childOutput.reset();
  streams.childErrors.reset();

  bool inTime = collect(result, streams.output, streams.errors, options,
                        mode == OutputMode::terminal, deadline);
  std::optional<int> status;
  if (inTime) {
    if (auto end = support::waitForChildEnd(pid, deadline)) status = end->waitStatus;
  }
  // This covers a child that kept its streams open as well as one that closed them and ran on. The
  // kill still yields a wait status, so the fields below are filled either way.
  if (!status) {
    result.timedOut = true;
    status = support::killChild(pid).waitStatus;
    ADD_FAILURE() << binary << " did not end within " << options.timeout.count() << " ms";
  }
  // collect() saw no standard output in this mode; the file is read after the child has ended.
  if (mode == OutputMode::file) result.output = readFileBytes(outputFile);
  result.exitCode = exitCodeOf(*status);
  result.signalled = WIFSIGNALED(*status);
  result.signal = result.signalled ? WTERMSIG(*status) : 0;
  return result;
}

}  // namespace korvex::e2e
