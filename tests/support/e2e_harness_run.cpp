// Running a program under the harness: on pipes, a file or a controlling terminal of its own.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "support/e2e_harness.h"
#include "support/e2e_spawn.h"

namespace korvex::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Reads both streams until they end (the child and everything it started closed them) or the
// deadline passes; false for the deadline.
bool collect(RunResult& result, Fd& output, Fd& errors, const RunOptions& options, bool terminal,
             Clock::time_point deadline) {
  std::size_t scanned = 0;
  while (output || errors) {
    std::array<pollfd, 2> watched{{{output.get(), POLLIN, 0}, {errors.get(), POLLIN, 0}}};
    auto left = std::chrono::ceil<Millis>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    if (::poll(watched.data(), watched.size(), static_cast<int>(left)) < 0 && errno != EINTR) {
      fail("poll");
    }
    for (std::size_t index = 0; index < watched.size(); ++index) {
      if (watched[index].revents == 0) continue;
      Fd& stream = index == 0 ? output : errors;
      std::string& sink = index == 0 ? result.output : result.errorOutput;
      char chunk[4096];
      ssize_t count = ::read(stream.get(), chunk, sizeof chunk);
      if (count < 0 && errno == EINTR) continue;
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

RunResult runProgram(const std::string& binary, const std::vector<std::string>& args,
                     const Environment& extraEnv, OutputMode mode, const RunOptions& options) {
  ExecArguments call(binary, args, extraEnv);
  RunResult result;
  TempDir scratch;
  const std::string outputFile = scratch.file("stdout");
  ChildStreams streams = openChildStreams(mode, outputFile);

  const auto deadline = Clock::now() + options.timeout;
  pid_t pid = ::fork();
  if (pid < 0) fail("fork");
  if (pid == 0) becomeChild(streams.ends, call, options.workingDirectory);
  streams.childOutput.reset();
  streams.childErrors.reset();

  bool inTime = collect(result, streams.output, streams.errors, options,
                        mode == OutputMode::terminal, deadline);
  std::optional<int> status;
  if (inTime) {
    auto left = std::chrono::ceil<Millis>(deadline - Clock::now());
    status = waitForChild(pid, std::max(left, Millis(0)));
  }
  if (!status) {
    result.timedOut = true;
    ::kill(pid, SIGKILL);
    int killed = 0;
    ::waitpid(pid, &killed, 0);
    status = killed;
    ADD_FAILURE() << binary << " did not end within " << options.timeout.count() << " ms";
  }
  if (mode == OutputMode::file) result.output = readFileBytes(outputFile);
  result.exitCode = exitCodeOf(*status);
  result.signalled = WIFSIGNALED(*status);
  result.signal = result.signalled ? WTERMSIG(*status) : 0;
  return result;
}

}  // namespace korvex::e2e
