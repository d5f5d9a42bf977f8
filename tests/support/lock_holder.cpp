/*
 * Runs flock(1) as a child between two pipes. Its "held" line on the output pipe tells that the
 * lock is taken; closing the input pipe ends its `cat` and so frees the lock.
 */
#include "support/lock_holder.h"

#include <signal.h>

#include <optional>
#include <vector>

namespace korvex::support {
namespace {

ExecArguments flockCall(const std::string& path, LockMode mode) {
  // The command runs only once flock has the lock, so the echo cannot come too early.
  return ExecArguments(
      flockCommand, {mode == LockMode::exclusive ? "-x" : "-s", path, "-c", "echo held; exec cat"});
}

ChildProcess startFlock(const std::string& path, LockMode mode, const Pipe& input,
                        const Pipe& output) {
  ExecArguments call = flockCall(path, mode);
  ChildSetup setup;
  setup.input = input.readEnd.get();
  setup.output = output.writeEnd.get();
  return ChildProcess(call, setup);
}

}  // namespace

LockHolder::LockHolder(const std::string& path, LockMode mode, Millis within)
    : flock_(startFlock(path, mode, input_, output_)) {
  // The child has its own copies of these ends. With our write end of the output still open,
  // readLine() would see no end of file if flock died early.
  input_.closeRead();
  output_.closeWrite();
  held_ = readLine(output_.readEnd.get(), within) == std::optional<std::string>("held");
}

int LockHolder::release() {
  // An open write end means not yet released; a later call, such as the destructor's, just gives
  // the kept exit code.
  if (input_.writeEnd) {
    input_.closeWrite();
    std::optional<int> status = flock_.waitStatus(Millis(20'000));
    exitCode_ = exitCodeOf(status ? *status : flock_.stop(SIGKILL, Millis(20'000)));
  }
  return exitCode_;
}

}  // namespace korvex::support
