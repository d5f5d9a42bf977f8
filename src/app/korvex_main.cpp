// The program's entry: the host's arguments become the command tail, the host's platform is
// built, the run goes, and its exit code ends the process. Line settings, port locks and the
// terminal are given back by the platform's parts as they go away, before the process ends and
// before the run's diagnostics reach standard error. No exception ends the process: whatever
// escapes the run is its fatal end, with everything given back.

#include <cerrno>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "app/driver.h"
#include "console/flush_before_waits.h"
#include "host/files/posix_log_files.h"
#include "host/process/posix_clock.h"
#include "host/process/signal_watch.h"
#include "host/process/standard_descriptors.h"
#include "host/serial/posix_fossil.h"
#include "host/terminal/console_environment.h"
#include "host/terminal/host_console.h"
#include "host/terminal/terminal_settings.h"

namespace {

// The stand-in's port table, with the device of the run in place of COM1 when the tail names it.
korvex::PortTable portTableFor(const std::string& tail) {
  korvex::PortTable table = korvex::PortTable::fromEnvironment();
  if (std::optional<std::string> device = korvex::portDeviceOf(tail)) table.devices[0] = *device;
  return table;
}

// `consoleBuilt` tells the caller whether a failure came before the screen could show it.
int runOnHost(const std::string& tail, korvex::Diagnostics& diagnostics, bool& consoleBuilt) {
  korvex::SignalWatch signals;
  korvex::PosixClock clock(signals);
  korvex::PosixLogFiles logs(clock);
  // A port that is the run's own terminal shares the owner of its settings with the console.
  korvex::TerminalSettingsRegistry terminals;
  korvex::PosixFossil fossil(signals, portTableFor(tail), diagnostics, terminals);
  korvex::HostConsole console(signals, clock, terminals);
  consoleBuilt = true;
  // The screen is written out before every wait of the run.
  korvex::FlushingClock waitingClock(clock, console);
  korvex::FlushingFossil waitingFossil(fossil, console);
  korvex::SignalEndRequests endRequests(signals);
  korvex::Platform platform{waitingFossil, console.console(), waitingClock,
                            logs,          diagnostics,       endRequests};
  korvex::ProgramDriver driver(platform);
  int exitCode = driver.run(tail);
  console.finish();
  // The screen's last lines may have waited for standard output when the signal came.
  if (!driver.endedFatally() && signals.pending()) {
    diagnostics.note(korvex::endedByReason(signals.caught()));
    exitCode = korvex::exitFatal;
  }
  return exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 &&
      (std::string_view(argv[1]) == "--version" || std::string_view(argv[1]) == "-V")) {
    std::fputs("korvex " KORVEX_VERSION "\n", stdout);
    return 0;
  }
  korvex::keepStandardDescriptorsOpen();
  korvex::Diagnostics diagnostics;
  int exitCode = korvex::exitFatal;
  bool consoleBuilt = false;
  std::optional<korvex::HostReason> failure;
  try {
    exitCode = runOnHost(korvex::commandTailOf(argc, argv), diagnostics, consoleBuilt);
  } catch (const korvex::HostFailure& hostFailure) {
    failure = hostFailure.reason();
  } catch (const std::bad_alloc&) {
    failure = korvex::HostReason{{}, ENOMEM, {}};
  } catch (...) {
    failure = korvex::HostReason{{}, 0, "ended by an unexpected failure"};
  }
  const korvex::TerminalCharset charset = korvex::charsetOfLocale();
  if (failure) {
    diagnostics.note(*failure);
    // Without descriptors for the run's own needs there is no console: the fatal end's line
    // still reaches standard output, as a plain line.
    if (!consoleBuilt) korvex::writeLines(1, {"", " Fatal error: " + failure->text()}, charset);
  }
  korvex::writeStandardErrorLines(diagnostics.lines(), charset);
  return exitCode;
}
