// The program's entry: the host's arguments become the command tail, the host's platform is
// built, the run goes, and its exit code ends the process. Line settings and the terminal are
// given back by the platform's parts as they go away, before the process ends.

#include <string>

#include "app/driver.h"
#include "console/flush_before_waits.h"
#include "host/files/posix_log_files.h"
#include "host/process/posix_clock.h"
#include "host/process/signal_watch.h"
#include "host/process/standard_descriptors.h"
#include "host/serial/posix_fossil.h"
#include "host/terminal/host_console.h"

namespace {

// The arguments joined with one blank between them, as a DOS command tail.
std::string commandTail(int argc, char** argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

}  // namespace

int main(int argc, char** argv) {
  korvex::keepStandardDescriptorsOpen();
  korvex::SignalWatch signals;
  korvex::PosixClock clock(signals);
  korvex::PosixLogFiles logs;
  korvex::PosixFossil fossil(signals, korvex::PortTable::fromEnvironment());
  korvex::HostConsole console(signals, clock);
  // The screen is written out before every wait of the run.
  korvex::FlushingClock waitingClock(clock, console);
  korvex::FlushingFossil waitingFossil(fossil, console);
  korvex::Diagnostics diagnostics;
  korvex::Platform platform{waitingFossil, console.console(), waitingClock, logs, diagnostics};
  const int exitCode = korvex::ProgramDriver(platform).run(commandTail(argc, argv));
  console.finish();
  return exitCode;
}
