/*
 * Starts the simulator and waits up to ten seconds for its first line, so device() is settled once
 * construction ends.
 */
#include "simulator_process.h"

#include <fcntl.h>
#include <signal.h>

#include <chrono>

#include "support/child_process.h"
#include "support/pipes.h"

namespace korvex::bench {

namespace {

constexpr std::chrono::milliseconds kDeviceLineTimeout{10000};

}  // namespace

SimulatorProcess::SimulatorProcess(const std::vector<std::string>& options)
    : nothing_(::open("/dev/null", O_RDWR | O_CLOEXEC)) {
  support::ExecArguments call(KORVEX_MODEM_BINARY, options);
  support::Pipe output;
  pid_ = support::startChild(call, {.output = output.writeEnd.get(), .errors = nothing_.get()});
  // While this copy stays open, the pipe gives no end of file after the simulator exits.
  output.writeEnd.reset();
  output_ = std::move(output.readEnd);
  device_ = support::readLine(output_.get(), kDeviceLineTimeout).value_or("");
}

SimulatorProcess::~SimulatorProcess() {
  // kill() on 0 or -1 would signal a process group or every permitted process.
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  support::waitForChild(pid_, kDeviceLineTimeout);
}

}  // namespace korvex::bench
